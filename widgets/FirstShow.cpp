/*
 * In start-up timing builds, installs an event filter on the window. On the window's first paint
 * event, the filter prints the monotonic time in nanoseconds and quits the application. In other
 * builds the call does nothing.
 */
#include "widgets/FirstShow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace widgets {
namespace {

class FirstPaintWatch : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the first paint counts; later paints pass through untouched.
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Queued, so the paint under way finishes first.
            QTimer::singleShot(0, this, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("first-show %lld\n",
                            static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        // The filter never swallows an event, so painting goes on as usual.
        return QObject::eventFilter(watched, event);
    }

  private:
    bool seen_ = false;
};

} // namespace

void quitAfterFirstShowIfAsked(QWidget* window) {
#ifdef ALBUM_STARTUP_TIMING
    if (!qEnvironmentVariableIsSet(kQuitAfterFirstShow)) return;
    // The watcher is parented to the window, so it is deleted with it.
    window->installEventFilter(new FirstPaintWatch(window));
#else
    (void)window;
#endif
}

} // namespace widgets
