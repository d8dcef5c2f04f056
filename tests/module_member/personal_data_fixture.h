#pragma once
// The account editor's personal data operations against a small editor: the
// account row, member types, institutions and introducers loaded by the
// reference database's own scripts; named rows held as the screen holds them
// (bound rows read and write the account row). The module runs on the reference
// host over demo members, with its pick dialogs, message boxes and simulated
// identity card and insurance components.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "demo_members.h"
#include "host/insurance_sim.h"
#include "host/simulator_settings.h"
#include "memtable/mem_table.h"
#include "module/data/core_dm.h"
#include "module/member/account_editor_port.h"
#include "module/person/id_number.h"
#include "module/rules/settings_editor.h"

namespace ks::test {

class FakeEditor final : public ksc::IAccountEditorPort {
public:
    explicit FakeEditor(ksc::EditorMode mode) : mode(mode) {
        ksc::TCoreDM& dm = ksc::SettingsDM();
        dm.LoadScript(types, 6462);
        dm.LoadScript(institutions, 2251);
        dm.LoadScript(introducers, 6463);
        LoadAccount(0);
    }

    ksc::EditorMode Mode() const override { return mode; }
    ks::MemTable& Account() override { return account; }
    void EditAccountRow() override {
        if (account.isEmpty())
            account.append();
        else if (account.state() == ks::TableState::Browse)
            account.edit();
    }
    void LoadAccount(int accountId) override {
        if (accountId) loaded.push_back(accountId);
        ksc::SettingsDM().LoadScript(account, 6447, {ks::Value(accountId), ks::Value(1)});
        EditAccountRow();
    }
    int PatientId() const override { return patient; }
    void SetPatientId(int id) override { patient = id; }
    bool AllowPatientEdit() const override { return allowPatientEdit; }
    int AgeMode() const override { return ageMode; }
    int RequiredPasswordLength() const override { return 0; }
    void SetPersonalRowsEditable(bool on) override { personalEditable = on; }
    ks::MemTable& MemberTypes() override { return types; }
    ks::MemTable& Institutions() override { return institutions; }
    std::string RowText(std::string_view row) const override {
        if (const char* field = boundField(row)) {
            const ks::Value& v = account.fieldValue(field);
            return v.isNull() ? std::string() : v.asString();
        }
        auto it = rows.find(std::string(row));
        return it == rows.end() ? std::string() : it->second;
    }
    void SetRowText(std::string_view row, std::string_view text) override {
        if (const char* field = boundField(row)) {
            EditAccountRow();
            account.fieldByName(field).setValue(text.empty() ? ks::Value() : ks::Value(text));
        } else {
            rows[std::string(row)] = std::string(text);
        }
    }
    bool RowShown(std::string_view) const override { return true; }
    void FocusRow(std::string_view row) override { focused.emplace_back(row); }
    std::string EditorText() const override { return editorText; }
    void PressSave() override {}
    ks::ui::Control* Window() override { return nullptr; }
    ks::MemTable& Introducers() override { return introducers; }
    void FocusIntroducerColumn(std::string_view field) override { introducerFocus.emplace_back(field); }

    // A column of the account row as text ("" when null).
    std::string text(const char* field) const {
        const ks::Value& v = account.fieldValue(field);
        return v.isNull() ? std::string() : v.asString();
    }
    // The personal columns the operations write, as text, to see them unchanged.
    std::map<std::string, std::string> personal() const {
        std::map<std::string, std::string> out;
        for (const char* f : {"VAA01", "VAA05", "VAA15", "ABW01", "VAA10", "AAU01", "VAA12", "ABQ02", "VAA33", "VAA47"})
            out[f] = text(f);
        return out;
    }

    ksc::EditorMode mode;
    ks::MemTable account{"CdsVBU1"};
    ks::MemTable types{"CdsSAA1"};
    ks::MemTable institutions{"kbm_IAA1"};
    ks::MemTable introducers{"Cds_SAK1"};
    int patient = 0;
    bool allowPatientEdit = false;
    int ageMode = 0;
    std::optional<bool> personalEditable;
    std::map<std::string, std::string> rows;
    std::vector<std::string> focused;
    std::string editorText;
    std::vector<int> loaded;
    std::vector<std::string> introducerFocus;

private:
    static const char* boundField(std::string_view row) {
        namespace r = ksc::editor_rows;
        if (row == r::kName) return "VAA05";
        if (row == r::kIdNumber) return "VAA15";
        if (row == r::kInstitution) return "IAA01";
        if (row == r::kInsuranceNo) return "IAK05";
        return nullptr;
    }
};

class PersonalDataFixture : public DemoMembersFixture {
protected:
    // A demo patient (VAA01, VAA05, VAA15) whose account is in use.
    std::vector<ks::Value> memberPatient() {
        auto r = rows("SELECT p.VAA01, p.VAA05, p.VAA15 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01"
                      " WHERE a.VBU21 = 1 AND p.VAA15 <> '' ORDER BY p.VAA01 LIMIT 1");
        EXPECT_EQ(r.size(), 1u);
        return r.empty() ? std::vector<ks::Value>(3) : r[0];
    }
    // A valid identity number of the first 17 characters.
    static std::string idNumber(const std::string& first17) { return first17 + ksc::IDCheckChar(first17); }
    // The site's identity check answers with this statement (":VAA15" the number).
    void identityCheck(const std::string& sql) {
        host->core().db().exec("UPDATE KSQuery SET SQLText = ? WHERE Name = 'Member.IDCard.Check'", {ks::Value(sql)});
    }
    void setting(const ks::host::SimulatorSetting& s, const std::string& value) {
        ks::host::saveSimulatorSetting(host->core(), s, value);
    }
    void parameter(int no, const std::string& value) {
        exec("INSERT INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value) VALUES (1, 116001, " +
             std::to_string(no) + ", 0, 'p', '" + value + "')");
    }
    // Runs an operation as a person's action; answers the failure text ("" when none).
    template <class F>
    std::string failure(F&& op) {
        try {
            op();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
};

}  // namespace ks::test
