#pragma once
// Reading the address lists the store writes (to_json, cc_json,
// reply_to_json) without a JSON document: the compact array of
// {"email":…,"name":…} objects that encodeAddresses produces.

#include "model/mail_records.h"

#include <QList>
#include <QStringView>

#include <optional>

namespace quirn {

// The list when `json` is a plain compact array of address objects (keys
// "email" and optional "name", string values or a null name, no escapes, no
// whitespace); nullopt for anything else, which the caller then hands to the
// full JSON parser so unusual stored text decodes exactly as it always did.
std::optional<QList<Address>> parseCompactAddresses(QStringView json);

}  // namespace quirn
