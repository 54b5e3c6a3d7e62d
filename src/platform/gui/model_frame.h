// The frame of a window whose model lives in the core (platform/window_model.h): it keeps the
// model alive as long as it lives, deletes its widgets (bound to the model's controls) while
// the model still stands, and tells the open-window registry when it goes.
#pragma once
#include <functional>
#include <memory>

#include <QSize>
#include <QWidget>

#include "platform/window_model.h"

class QCloseEvent;

// Every frame is deleted as it closes.
class ModelFrame : public QWidget, public WindowFrame {
public:
    struct Options {
        const char* name = "";  // the object name the window is found by
        Text title;             // none: the frame shows the title its window sets
        QSize fixed_size;       // none: the user may resize it
        Qt::WindowFlags flags = Qt::Window;
        // Asked as the user closes the window; false keeps it open. Absent: it closes.
        std::function<bool()> closing;
        // Run as the frame goes, after its widgets.
        std::function<void()> gone;
    };
    ModelFrame(std::shared_ptr<WindowModel> model, Options options);
    ~ModelFrame() override;

    void hide() override { QWidget::hide(); }
    void bring_back() override;
    bool shown() const override { return !isHidden(); }
    void appear() override {}
    void close_window() override { close(); }
    void discard() override {
        QWidget::hide();
        deleteLater();
    }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::shared_ptr<WindowModel> model_;
    Options options_;
};

// Moves the window to the middle of the primary screen's free area.
void centre_on_screen(QWidget* window);

// Gives the window of kind W its frame (build makes the frame and the widgets), makes it the
// open window of that kind and runs its created handler; the registry shows it. UI thread;
// returns the frame.
template <class W, class Build, class Created>
QWidget* make_model_window(OpenWindow<W>& open, std::shared_ptr<W> window, Build build, Created created) {
    ModelFrame* frame = build(window);
    window->set_view(frame);
    open.set(window);
    created(*window);
    return frame;
}
