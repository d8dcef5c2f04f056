#pragma once
// The module's application object attached to a real reference host on a fresh
// reference database (schema and code tables), with the headless toolkit.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "host/host.h"
#include "memtable/mem_table.h"
#include "ui/data_grid.h"
#include "ui/form.h"
#include "ui/headless_backend.h"

namespace ksc::test {

// A form holding one grid over its own table, as list screens do.
class GridScreen : public ks::ui::Form {
public:
    GridScreen();
    ~GridScreen() override;
    std::string className() const override { return "Tfrm_PickerTest"; }
    ks::MemTable table;
    ks::ui::DataGrid* grid;
};

// Fills a table: fields (name, type) and rows of values.
void fillTable(ks::MemTable& t, const std::vector<std::pair<std::string, ks::FieldType>>& fields,
               const std::vector<std::vector<ks::Value>>& rows);

class PickerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The texts of the module's message boxes shown so far.
    std::vector<std::string> moduleMessages() const;
    // The driver of the module's message boxes records their texts.
    void recordModuleMessages();

    std::filesystem::path dir;
    ks::FixedClock clock{ks::DateTime::fromParts({2024, 5, 6, 7, 8, 9, 0})};
    ks::ui::HeadlessBackend backend{ks::DateTime::fromParts({2024, 5, 6, 7, 8, 9})};
    ks::ui::ScopedBackend scope{backend};
    std::shared_ptr<ks::host::HeadlessUi> ui;
    std::unique_ptr<ks::host::Host> host;
    std::shared_ptr<std::vector<std::string>> boxes = std::make_shared<std::vector<std::string>>();
};

}  // namespace ksc::test
