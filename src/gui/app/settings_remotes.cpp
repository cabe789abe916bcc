// The settings section listing the remote judges: name, address and token of each.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "gui/app/settings_section.hpp"
#include "gui/kit/widgets.hpp"
#include "projects/remotes.hpp"

namespace mrw {

namespace {

// One row of the list. A stored token is never put into it.
struct remoteRow {
    std::string origName;  // the configured remote's name; empty for a row added in the sheet
    QPointer<QLineEdit> nameE;
    QPointer<QLineEdit> baseE;
    QPointer<QLineEdit> tokE;
    // Deleting a row sets this and hides its widget, and the remote itself is removed in apply.
    // Dismissing the sheet therefore keeps it.
    bool removed = false;
    QPointer<QWidget> row;
};

// The list is edited in its widgets and written in apply. The rows vector has a record for each
// remote read by load and for each row added since; deleted rows stay in it, since apply needs
// their names to remove the remotes.
class remotes : public settingsSection {
public:
    void load() override { stored = listRemotes(); }

    QWidget* build(sectionBuild&) override {
        auto* w = new QWidget;
        w->setObjectName("remotesSection");
        rowsBox = new QWidget;
        column(rowsBox, 12, {});
        for (const remoteDef& r : stored) addRow(r.Name, r.Base, !r.Token.empty());
        column(w, 8, {section(tr("远端列表")), rowsBox.data(),
                      buttonLine({namedButton("remoteAdd", tr("添加远端"), "add",
                                              whileAlive([this] { addRow("", "", false); }))})});
        return w;
    }

    // Goes through the rows in the order they were added and returns at the first error. Remotes
    // saved or removed by then stay so, and the rows after it are left untouched.
    Status apply() override {
        for (const auto& r : rows) {
            if (r->removed) {
                // Added and deleted again in the same sheet, so nothing was stored under it.
                if (r->origName.empty()) continue;
                if (auto x = removeRemote(r->origName); !x) return x;
                continue;
            }
            std::string name = trimmed(r->nameE), base = trimmed(r->baseE), token = trimmed(r->tokE);
            // A row without name and address is skipped, even when a token was typed into it.
            if (name.empty() && base.empty()) continue;
            // One of the two is missing. The message quotes the name, which leaves the quotes
            // empty when the name is the missing one.
            if (name.empty() || base.empty()) return fail(sfmt(tr("远端“%s”的名称与地址都要填写"), name));
            // The token entry starts blank even where a token is stored, so a blank one has to
            // mean "unchanged", as its placeholder tells the user. It is handed on as an empty
            // text.
            if (auto x = saveRemote(name, base, token); !x) return x;
            if (!r->origName.empty() && r->origName != name) (void)removeRemote(r->origName);
        }
        return {};
    }

private:
    // Builds a row and appends it to the list and its container. The token itself never reaches the
    // row: only whether one is stored.
    void addRow(const std::string& name, const std::string& base, bool hasToken) {
        auto r = std::make_shared<remoteRow>();
        r->origName = name;
        auto* nameE = new QLineEdit(qstr(name));
        nameE->setObjectName("remoteName");
        nameE->setPlaceholderText(trq("名称"));
        nameE->setFixedSize(150, 34);
        // A configured remote's name is fixed, as apply uses it to tell which remote the row
        // stands for. Another name takes a new row and the deletion of this one.
        nameE->setEnabled(name.empty());
        auto* baseE = new QLineEdit(qstr(base));
        baseE->setObjectName("remoteBase");
        baseE->setPlaceholderText(exampleSite);
        baseE->setFixedHeight(34);
        // The rows vector owns the record. A shared pointer in the button's action would keep the
        // record for as long as the button exists.
        std::weak_ptr<remoteRow> weak = r;
        QToolButton* del = deleteIconButton([weak] {
            auto self = weak.lock();
            if (!self || self->removed) return;
            self->removed = true;
            if (self->row) self->row->hide();
        });
        del->setObjectName("remoteDelete");
        auto* tokE = new QLineEdit;
        tokE->setObjectName("remoteToken");
        tokE->setEchoMode(QLineEdit::Password);
        tokE->setPlaceholderText(trq(hasToken ? "令牌已配置（留空保持不变）" : "令牌（留空保持不变）"));
        tokE->setFixedHeight(34);

        auto* line = new QWidget;
        line->setObjectName("remoteRow");
        column(line, 6, {row(nullptr, 8, {nameE, {baseE, 1}, del}), tokE});
        r->nameE = nameE;
        r->baseE = baseE;
        r->tokE = tokE;
        r->row = line;
        // The layout makes rowsBox the parent of the line, so Qt deletes the row's widgets with
        // the section's. The record merely watches them, and its guarded pointers turn null then.
        if (rowsBox && rowsBox->layout()) rowsBox->layout()->addWidget(line);
        rows.push_back(std::move(r));
    }

    std::vector<remoteDef> stored;
    QPointer<QWidget> rowsBox;
    std::vector<std::shared_ptr<remoteRow>> rows;
};

}  // namespace

sectionPtr remotesSection() { return std::make_shared<remotes>(); }

}  // namespace mrw
