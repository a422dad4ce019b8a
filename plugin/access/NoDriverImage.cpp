// A build without the proxy driver's image: the plug-in carries none.
#include "plugin/access/DriverImage.h"

DriverImage EmbeddedDriverImage() { return {}; }
