#pragma once
// The drive interpreter: starts the reference host headless on a database,
// loads the module, runs a parsed script step by step against the real screens
// and writes the transcript, one line per event:
//
//   12> click Act_Add                 a step as written, with its line number
//   shown Tfrm_SAD1_Update "会员规则编辑" modal
//   box "提示" - "保存成功！" -> btnOK    caption, icon ("-": not known), text, button
//   closed Tfrm_SAD1_Update ok
//   | 规则类型<TAB>规则描述             the lines of a "show"
//   FAILED line 14: expect rows grdList = 3
//   expected: 3
//   found: 2
//   result: passed | result: failed
//
// run() answers 0 when every step and expectation held, 1 at the first failure
// (after closing every screen).
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "drive/script.h"
#include "host/host_options.h"

namespace ks::ui {
class Form;
}

namespace ks::drive {

// Draws a form into a PNG file; answers an error text, empty on success.
using ScreenshotFn = std::function<std::string(ui::Form& form, const std::string& path)>;

struct DriveOptions {
    host::HostOptions host;        // database, user, scripts folder ...
    std::string modulePath;        // empty: the module next to the program
    std::string screenshotFolder;  // empty: screenshot steps write nothing
    ScreenshotFn screenshot;       // needed when screenshotFolder is set
    // The moment the headless clock starts at; with pinClock the host and the
    // database read it too (fresh demo databases, so transcripts repeat).
    bool pinClock = false;
};

class Runner {
public:
    Runner(DriveOptions options, std::ostream& transcript);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Checks what can be checked before anything runs (the database statements of
    // "expect sql"); throws ScriptError naming the line.
    void prepare(const std::vector<Step>& steps);
    int run(const std::vector<Step>& steps);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ks::drive
