// Not compiled: a Qt-free library may include the standard library, and no Qt in any spelling.
#include <cstdint>
#include <QtCore/QString>
#include <qglobal.h>
