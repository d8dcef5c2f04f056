#pragma once
// The host's common pick list (service "IKSDataPicker", kestrel/picker.h). Pick
// lists are SQL files NNNN.sql in the pick-list folder, formatted with the input
// parameters; the typed search text is bound as :Text. The dialog is the modal
// form TKsPickListForm: edit "edtSearch" (changing it searches again), grid
// "grdRows", buttons "btnOK" and "btnCancel"; a double click on a row picks it.
// The columns are headed by the captions of the list in the file captions.txt
// of the pick-list folder (lines "NNNN FIELD=caption ..."; # starts a comment)
// unless the module gives a definition with its own.
#include <map>
#include <memory>
#include <string>

#include "host/host_core.h"
#include "memtable/mem_table.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/form.h"

namespace ks::host {

// The folder of the pick lists: $KESTREL_PICKLISTS when set, else the folder
// "picklists" beside the host's script folder.
std::string pickListFolder(HostCore& core);

// The column captions of each pick list, read from the captions file text:
// list number -> field name (upper case) -> caption. Throws ks::Error naming
// the line that is not "NNNN FIELD=caption ...".
std::map<int, std::map<std::string, std::string>> readPickListCaptions(const std::string& text);

class TKsPickListForm : public ui::Form {
public:
    TKsPickListForm();
    ~TKsPickListForm() override;
    std::string className() const override { return "TKsPickListForm"; }
    MemTable rows;
    ui::Edit* search;
    ui::DataGrid* grid;
    ui::Button* ok;
    ui::Button* cancel;
};

}  // namespace ks::host
