// The module's lifetime through the host: load it, open every command of the
// screen catalogue, close everything, release; many times over. Nothing may
// stay behind: no form, no card reader left open, no memory that grows with
// the rounds. Under the sanitizer build the leak checker also looks at the
// process when it ends.
//
// Rounds: KS_LIFETIME_ROUNDS in the environment, else 100 in the sanitizer
// build and 10 otherwise (KS_LIFETIME_DEFAULT_ROUNDS, set by CMake). The
// resident-memory check is left out of the sanitizer build
// (KS_LIFETIME_CHECK_RESIDENT).
#include <cstdlib>
#include <fstream>
#include <map>
#include <unistd.h>

#include "e2e_fixture.h"
#include "host/card_reader.h"
#include "refdb/database.h"
#include "support/scratch_folder.h"
#include "support/screens_doc.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace ks::e2e {
namespace {

int rounds() {
    if (const char* text = std::getenv("KS_LIFETIME_ROUNDS"); text && *text) return std::max(1, std::atoi(text));
    return KS_LIFETIME_DEFAULT_ROUNDS;
}

// The resident set of the process in KiB.
[[maybe_unused]] long residentKib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

class Lifetimes : public E2eFixture {};

TEST_F(Lifetimes, LoadingOpeningEveryCommandClosingAndReleasingLeavesNothingBehind) {
    refdb::createDatabase(defaultOptions().databasePath);
    // A message box a screen shows while opening is answered with its first
    // button; any other modal screen closes when its driver steps run out.
    int boxes = 0;
    backend.setDriver("TMsgBoxEx", [&](ui::Form& box) {
        ++boxes;
        box.componentsOf<ui::Button>().front()->click();
    });
    const std::vector<ks::test::DocumentedScreen> screens =
        ks::test::readScreensDoc(ks::test::sourceDir() / "docs" / "screens.md");
    ASSERT_FALSE(screens.empty());
    // A command whose screen is modal (the account editor) returns when its
    // screen closes: its driver closes it as a person cancelling would.
    std::map<std::string, int> modalShown;
    for (const ks::test::DocumentedScreen& s : screens)
        backend.setDriver(s.formClass, [&modalShown](ui::Form& form) {
            ++modalShown[form.className()];
            form.setModalResult(ui::mrCancel);
        });

    const std::size_t formsBefore = ui::Form::allForms().size();
    const int readersBefore = host::openCardReaders();
    const int total = rounds();
    long residentAfterWarmUp = 0;
    for (int round = 1; round <= total; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        start();
        ASSERT_TRUE(host->packageActive()) << host->packageLastError();
        modalShown.clear();
        for (const ks::test::DocumentedScreen& s : screens) {
            const host::ExecuteResult r = exec(s.command);
            // 1: the screen is open; 2: a modal screen was shown and cancelled.
            EXPECT_TRUE(r.answer == 1 || (r.answer == 2 && modalShown[s.formClass] == 1))
                << "command " << s.command << " answered " << r.answer << ": " << host->packageLastError();
        }
        // Every non-modal screen is open at once, and the package says so.
        const std::string open = exec(-3).text;
        for (const ks::test::DocumentedScreen& s : screens)
            if (!modalShown.count(s.formClass)) {
                EXPECT_NE(open.find("\"" + s.formClass + "\""), std::string::npos) << s.formClass << " not open: " << open;
            }
        EXPECT_EQ(exec(-7).answer, 1) << "the package refuses to close";
        host.reset();  // releases the package, closing its screens, and unloads the library
        toolkit.reset();  // the host's own wait form goes with its UI

        std::string left;
        for (ui::Form* f : ui::Form::allForms()) left += f->className() + "/" + f->name() + " ";
        EXPECT_EQ(ui::Form::allForms().size(), formsBefore) << "forms left after the release: " << left;
        EXPECT_EQ(host::openCardReaders(), readersBefore) << "card readers left open";
        if (HasFailure()) return;
        if (round == std::min(3, total)) residentAfterWarmUp = residentKib();
    }
#if KS_LIFETIME_CHECK_RESIDENT
    // The allocator keeps some memory; growth with the rounds is a leak. (The
    // sanitizer build holds freed memory in quarantine: there the leak checker
    // at exit and the counts above decide.)
    const long grown = residentKib() - residentAfterWarmUp;
    EXPECT_LT(grown, 4 * 1024 + 32L * total) << "KiB grown over " << total << " rounds";
    RecordProperty("resident_growth_kib", static_cast<int>(grown));
#else
    (void)residentAfterWarmUp;
#endif
    RecordProperty("rounds", total);
    RecordProperty("message_boxes", boxes);
}

}  // namespace
}  // namespace ks::e2e
