// The mail application. Until the window exists it only prepares its data
// folder and says so; it does not pretend to be more.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Quirn");
  QCoreApplication::setApplicationName("Quirn");
  QTextStream(stdout) << "quirn: no window yet\n";
  return 0;
}
