#include "app/SlideShow.h"

#include <QDateTime>

#include <climits>

namespace app {

TSlideShow::TSlideShow(Host host, QObject* parent) : QObject(parent), host_(std::move(host))
{
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &TSlideShow::SlideTimerTimer);
    seedSource_ = [] { return std::uint64_t(QDateTime::currentMSecsSinceEpoch()); };
}

void TSlideShow::SetSlideShow(bool run, bool force)
{
    if (!force && run == running_)
        return;
    running_ = run;
    ++step_;
    SetSlideShowPaused(false);
    if (run) {
        BuildSlideList();
        rng_.seed(seedSource_());
    }
    setTimerEnabled(run);
    emit runningChanged(run);
}

void TSlideShow::SetSlideShowPaused(bool pause)
{
    if (pause == paused_)
        return;
    paused_ = pause;
    emit pausedChanged(pause);
}

void TSlideShow::BuildSlideList()
{
    list_ = app::BuildSlideList(host_.rowNames ? host_.rowNames() : QStringList{},
                                host_.selectedRow ? host_.selectedRow() : -1);
}

void TSlideShow::SlideTimerTimer()
{
    if (paused_)
        return;
    const int n = int(list_.names.size());
    if (n == 0)
        return;
    if (random_)
        list_.pos = RandomSlideIndex(rng_.next(), n);
    else if (list_.pos > n - 1)
        list_.pos = 0;
    const QString name = list_.names.takeAt(list_.pos);

    // No tick may arrive while the file opens; the timer gets its state back afterwards.
    const bool wasEnabled = timerEnabled_;
    setTimerEnabled(false);
    if (host_.requestImage) {
        const std::uint64_t step = ++step_;
        host_.requestImage(name, [this, step, wasEnabled](bool) {
            if (step == step_)
                afterStep(wasEnabled);
        });
        return;
    }
    if (host_.openImage)
        host_.openImage(name);
    afterStep(wasEnabled);
}

void TSlideShow::afterStep(bool wasEnabled)
{
    if (!running_)
        return; // stopped while the file was opening
    if (!list_.names.isEmpty()) {
        setTimerEnabled(wasEnabled);
    } else if (repeat_) {
        BuildSlideList();
        setTimerEnabled(wasEnabled);
    } else {
        SetSlideShow(false);
    }
}

void TSlideShow::setInterval(std::uint32_t ms)
{
    interval_ = ms;
    setTimerEnabled(timerEnabled_);
}

void TSlideShow::setTimerEnabled(bool on)
{
    timerEnabled_ = on;
    // Beyond INT_MAX (a "negative" setting read as unsigned) the wait is weeks either way.
    timer_.setInterval(int(std::min<std::uint32_t>(interval_, INT_MAX)));
    if (on && interval_ > 0)
        timer_.start();
    else
        timer_.stop();
}

} // namespace app
