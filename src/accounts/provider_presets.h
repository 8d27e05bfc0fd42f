#pragma once

#include "model/account.h"

#include <QString>

#include <optional>

namespace quirn {

// Server settings for a new account, by the provider the user picks or by
// the domain of an address.
namespace ProviderPresets {

struct Preset {
  ProviderKind provider = ProviderKind::other;
  ServerConfig imap;
  ServerConfig smtp;
  AuthKind auth = AuthKind::password;
  std::optional<QString> help; // advice on which password to use

  bool operator==(const Preset &) const = default;
};

// Gmail and Outlook sign in with OAuth when the build carries the
// provider's client identifier, otherwise with a password.
Preset preset(ProviderKind kind);

// The preset for the last non-empty "@" piece of the address (lower-cased):
// a known provider's, else a guess of "imap." and "smtp." plus the domain.
Preset presetForEmail(const QString &address);

} // namespace ProviderPresets

} // namespace quirn
