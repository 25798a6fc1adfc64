#pragma once
// Stepping through the file list and the slide show's order, as plain functions over row
// indices and names so that they can be checked without a window.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <random>

namespace app {

// The row that Previous / Next select, or -1 when the step does nothing (no wrap-around).
int PrevFileIndex(int itemIndex, int itemCount);
int NextFileIndex(int itemIndex, int itemCount);

// ".exe", ".dll" and ".icl" files hold icons, not pictures; the slide show and full screen skip them.
bool IsIconLibrary(const QString& name);

struct SlideList {
    QStringList names; // bare entry names still to be shown in this pass
    int pos = 0;
};

// The rows in display order without icon libraries; pos is where the selected row landed.
SlideList BuildSlideList(const QStringList& rowNames, int selectedRow);

// Rounds to the nearest integer, halves to the even neighbour.
int RoundHalfEven(double x);

// The random pick of a tick: round(r * (n - 1)) with 0 <= r < 1, so the two ends are half as
// likely as any other position.
int RandomSlideIndex(double r, int n);

// A uniform generator of 0 <= r < 1 that a test can seed.
class SlideRandom {
public:
    void seed(std::uint64_t s) { engine_.seed(s); }
    double next() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

private:
    std::mt19937_64 engine_{5489u};
};

} // namespace app
