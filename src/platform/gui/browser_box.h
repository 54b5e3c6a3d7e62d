// The browser box of the login page. Its engine lives in a module of its own, loaded the
// first time a browser box is made, so that the program does not pay for the web engine
// until the login page is shown.
#pragma once
#include <functional>
#include <memory>

#include <QString>

class QWidget;

// Implemented by the module; header-only so that the module needs nothing else of ours.
class BrowserBox {
public:
    virtual ~BrowserBox() = default;
    virtual QWidget* widget() = 0;
    virtual void set_address(const QString& url) = 0;
    virtual QString address() const = 0;
    // Runs a script in the page; done receives its result as text (empty when none).
    virtual void run_script(const QString& script, std::function<void(const QString&)> done) = 0;
    // Called on the UI thread whenever the page's address changes or a page finishes loading.
    std::function<void(const QString& url)> on_address_changed;
};

// The module's one entry point.
extern "C" {
using CreateBrowserBoxFn = BrowserBox* (*)(QWidget* parent);
}

// Loads the module on first use and makes a browser box; nullptr when the module cannot be
// loaded (the reason goes to *error).
std::unique_ptr<BrowserBox> create_browser_box(QWidget* parent, QString* error = nullptr);
// Tests: makes browser boxes with this factory instead of the module; nullptr restores it.
void set_browser_box_factory(std::function<BrowserBox*(QWidget*)> factory);
