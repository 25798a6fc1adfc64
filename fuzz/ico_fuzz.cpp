// Icon reader: any bytes either give an icon that draws or an error, within bounded memory.
#include "GuiFuzz.h"
#include "imaging/Icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::IconGraphic icon;
    QString error;
    if (icon.loadFromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), error, 24))
        (void)imaging::IconBitmapOnBackground(icon, Qt::gray);
    return 0;
}
