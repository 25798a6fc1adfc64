#include "config/CharsetWidget.h"

#include "config/Charset.h"

#include <QWidget>

namespace config {

void ApplyCharset(QWidget* widget, int charset)
{
    if (!widget || charset == DEFAULT_CHARSET)
        return;
    widget->setFont(FontForCharset(widget->font(), charset));
}

} // namespace config
