#pragma once
// Included by the one support file of a test program whose windows hold
// web pages (the main window keeps a page of the message profile): the web
// engine and our document scheme are set up before the test main makes the
// application object, as the program's own main does.

#include "ui/thread/message_web_profile.h"

#include <QtWebEngineQuick>

namespace quirn::test {

inline const bool webEngineReady = [] {
  MessageDocumentStore::registerScheme();
  QtWebEngineQuick::initialize();
  return true;
}();

}  // namespace quirn::test
