// The smallest Qt 6 window of the same size, reporting when it is first shown, as the
// program does under LANZHOU_REPORT_SHOWN.
#include <QApplication>
#include <QShowEvent>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {
class Bare : public QWidget {
protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        static bool reported = false;
        if (reported) return;
        reported = true;
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        std::printf("shown %lld\n", static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
        std::fflush(stdout);
    }
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Bare window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.resize(1055, 586);
    window.show();
    return app.exec();
}
