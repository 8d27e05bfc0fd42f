#pragma once

// The twelve tools the server offers, in the fixed order "tools/list" returns.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace quirn {

// A tool descriptor: name, description and an input schema of exactly `type`
// "object", `properties` and `required` (present even when empty).
QJsonObject makeTool(const QString &name, const QString &description,
                     const QJsonObject &properties, const QStringList &required);

// Built once; callers keep the array for the life of the process.
QJsonArray toolList();

} // namespace quirn
