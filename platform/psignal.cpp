#include "platform/psignal.h"

#include <signal.h>

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }
