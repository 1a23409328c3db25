#include "UpdateCheck.h"

// Every editor test binary asks 127.0.0.1 instead of the vendor: port 1 refuses at once, so an
// editor opened by any test never reaches the internet. Tests that want answers run their own server.
static const bool vendorServerIsLocal = (UpdateCheck::setServerForTesting ("http://127.0.0.1:1"), true);
