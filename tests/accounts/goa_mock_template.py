"""dbusmock template: a desktop online-accounts service with the accounts
given as parameters {"accounts": [{"type", "name", "email", "mail", "disabled"}]}."""
import dbus
import dbusmock
from dbusmock import mockobject

BUS_NAME = "org.gnome.OnlineAccounts"
MAIN_OBJ = "/org/gnome/OnlineAccounts"
MAIN_IFACE = "org.gnome.OnlineAccounts.Manager"
SYSTEM_BUS = False
IS_OBJECT_MANAGER = True


def load(mock, parameters):
    for i, acc in enumerate(parameters.get("accounts", [])):
        path = "/org/gnome/OnlineAccounts/Accounts/account_%d" % (i + 1)
        mock.AddObject(path, "org.gnome.OnlineAccounts.Account", {
            "ProviderType": dbus.String(acc["type"]),
            "ProviderName": dbus.String(acc["name"]),
            "PresentationIdentity": dbus.String(acc["email"]),
            "MailDisabled": dbus.Boolean(acc.get("disabled", False)),
        }, [])
        if acc.get("mail", True):
            mockobject.objects[path].AddProperties("org.gnome.OnlineAccounts.Mail", {
                "EmailAddress": dbus.String(acc["email"]),
                "ImapHost": dbus.String("imap.example.org"),
            })
