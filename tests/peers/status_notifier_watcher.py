"""dbusmock template: a desktop's tray watcher with a host registered, as
tray hosts run one. Items that register are kept in the property
RegisteredStatusNotifierItems (and in the call log)."""
import dbus

BUS_NAME = "org.kde.StatusNotifierWatcher"
MAIN_OBJ = "/StatusNotifierWatcher"
MAIN_IFACE = "org.kde.StatusNotifierWatcher"
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        "IsStatusNotifierHostRegistered": dbus.Boolean(parameters.get("host", True)),
        "ProtocolVersion": dbus.Int32(0),
        "RegisteredStatusNotifierItems": dbus.Array([], signature="s"),
    }, signature="sv"))
    mock.AddMethods(MAIN_IFACE, [
        ("RegisterStatusNotifierItem", "s", "",
         "items = list(self.Get('org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems'))\n"
         "items.append(args[0])\n"
         "self.Set('org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems', dbus.Array(items, signature='s'))\n"
         "self.EmitSignal('org.kde.StatusNotifierWatcher', 'StatusNotifierItemRegistered', 's', [args[0]])"),
        ("RegisterStatusNotifierHost", "s", "", ""),
    ])
