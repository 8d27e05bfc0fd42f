#pragma once

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace quirn {

struct Address;

// One header block: every field in the order written, duplicates kept, names
// as written, values unfolded and trimmed.
struct MIMEHeaders {
    QList<QPair<QString, QString>> fields;

    bool operator==(const MIMEHeaders &) const = default;

    static MIMEHeaders parse(QByteArrayView block);

    // The first field whose name matches without regard to case.
    std::optional<QString> value(QStringView name) const;

    // Every address of every field of that name, in order.
    QList<Address> addresses(QStringView name) const;
};

} // namespace quirn
