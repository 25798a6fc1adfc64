#pragma once
// Not compiled: a header of ours that brings a widget into whatever includes it.
#include <QDialog>
