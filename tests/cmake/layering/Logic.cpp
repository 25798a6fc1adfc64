// Not compiled: what the layering test must refuse in a logic library, in these spellings (kept
// from clang-format), and the first three includes, which it must let through (QtGui has its
// own QAction and qaction.h).
// clang-format off
#include <QImage>
#include <QtGui/QAction>
#include <qaction.h>
#include <QWidget>
#include <QtWidgets/QPushButton>
#  include <QtWidgets>
#include <qwidget.h>
#include "Window.h"
