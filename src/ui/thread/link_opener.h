#pragma once
// Where links of a message go: mailto: to a compose window, http(s) to the
// user's default application; nothing else leaves the view.

#include <QUrl>

namespace quirn {

struct LinkOpener {
  // Whether the link was handed on.
  static bool open(const QUrl &url);
};

}  // namespace quirn
