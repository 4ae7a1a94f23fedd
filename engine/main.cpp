#include <QCoreApplication>

#include <clocale>

#include "engine/bridgebase.h"
#include "platform/psignal.h"

int main(int argc, char** argv) {
  IgnoreBrokenPipe();
  InstallStopSignals();
  QCoreApplication application(argc, argv);
  // Numbers are always written with '.', whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  int result = 0;
  {
    BridgeBase bridge;
    result = bridge.processCommandLine(argc, argv);
  }
  // Only the low 8 bits reach the parent: a failure such as validate number
  // 256 must not read as success there.
  if (result != 0 && (result & 0xFF) == 0) result = 1;
  return result;
}
