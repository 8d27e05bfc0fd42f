#pragma once
// Enumerations stored by name: one table of value and name per enumeration,
// read both ways, so a name written to disk is always one that reads back.

#include <QLatin1String>
#include <QString>

#include <cstddef>
#include <optional>

namespace quirn::detail {

template <class E>
struct NamedCase {
  E value;
  const char *name;
};

// The name of v, or fallback for a value the table lacks.
template <class E, std::size_t N>
QString rawOf(const NamedCase<E> (&table)[N], E v, const QString &fallback = QString()) {
  for (const auto &c : table)
    if (c.value == v) return QString::fromLatin1(c.name);
  return fallback;
}

template <class E, std::size_t N>
std::optional<E> caseOf(const NamedCase<E> (&table)[N], const QString &raw) {
  for (const auto &c : table)
    if (raw == QLatin1String(c.name)) return c.value;
  return std::nullopt;
}

}  // namespace quirn::detail
