/*
 * Wires the CSV save into the grid. The constructor builds a save action, registers it through
 * GridCommands, and enables it from the result set's events. save() asks for a name through
 * askFileName, waits on the wholeResult hook when one is set, and maps each grid row to its set
 * row through the model. It then hands those rows to saveCsv, with a cancellable progress dialog
 * above kStep rows. The listener added in the constructor is removed in the destructor.
 */
#include "CsvCommand.h"

#include "CsvExport.h"
#include "GridCommands.h"
#include "dataset/ResultSet.h"
#include "widgets/Application.h"
#include "widgets/MessageBox.h"
#include "widgets/ResultSetModel.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>

#include <memory>
#include <vector>

CsvCommand::CsvCommand(GridCommands& commands, const widgets::ResultSetModel& model,
                       dataset::ResultSet& set, QWidget* window)
    : QObject(window), commands_(&commands), model_(&model), set_(&set), window_(window) {
    // This is the default answer. save() calls through the member, so tests can replace it.
    askFileName = [this] { return chooseFile(); };
    action_ = new QAction(QIcon::fromTheme(QStringLiteral("document-save-as")),
                          QStringLiteral("Salvar como CSV..."), this);
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // The action is added to the grid by addCommand, so with this context Ctrl+Shift+C fires only
    // while the grid has focus.
    action_->setShortcutContext(Qt::WidgetShortcut);
    connect(action_, &QAction::triggered, this, widgets::guarded([this] { save(); }));
    commands.addCommand(action_);

    // The action is on only while the set is active and holds at least one record.
    const auto update = [this] { action_->setEnabled(set_->active() && set_->recordCount() > 0); };
    listener_ = set_->subscribe([update](dataset::ResultSetEvent e) {
        // Moving the current row changes neither activity nor count, so those events skip the
        // update.
        if (e != dataset::ResultSetEvent::RowChanged)
            update();
    });
    // Sets the starting state, since no event has come yet.
    update();
}

CsvCommand::~CsvCommand() {
    // The subscribed lambda reaches this through update, so it must be removed before the object
    // goes.
    set_->unsubscribe(listener_);
}

QString CsvCommand::chooseFile() const {
    QFileDialog dialog(window_, QStringLiteral("Salvar como CSV"),
                       QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                           .filePath(QStringLiteral("Log.csv")),
                       QStringLiteral("CSV (*.csv)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog adds it before it asks about replacing a file.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // A cancelled dialog, or one with no file chosen, gives empty text, which save() takes as a
    // cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void CsvCommand::save() {
    // Checked again because save() can be called directly, not only through the enabled action.
    if (!set_->active() || set_->recordCount() == 0)
        return;
    QString name = askFileName();
    if (name.isEmpty())
        return;
    // For example, "relatorio" becomes "relatorio.csv", while "log.txt" keeps its own suffix.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".csv");
    // When the hook is set and answers false, nothing is written.
    if (commands_->wholeResult && !commands_->wholeResult())
        return;

    // The entries as the grid shows them now.
    std::vector<std::size_t> rows(static_cast<std::size_t>(model_->rowCount()));
    // setRow maps view rows to set rows, so a sorted grid is written in its shown order. For
    // example, view rows 0, 1, 2 may be set rows 7, 2, 5.
    for (std::size_t v = 0; v < rows.size(); ++v)
        rows[v] = model_->setRow(static_cast<int>(v));

    CsvProgress progress;
    std::unique_ptr<QProgressDialog> dialog;
    // At kStep rows or fewer there is no dialog and told stays empty, so saveCsv reports nothing.
    if (rows.size() > kStep) {
        dialog = std::make_unique<QProgressDialog>(
            QStringLiteral("Salvando %1 registros...").arg(rows.size()), QStringLiteral("Cancelar"),
            0, static_cast<int>(rows.size()), window_);
        dialog->setWindowTitle(QStringLiteral("Salvar como CSV"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setMinimumDuration(0);
        dialog->setValue(0);
        // Shown before anything is written: the window waits from the start,
        // so no search closes the result under the save, and rows that come
        // from following wait for it.
        dialog->show();
        progress.step = kStep;
        // saveCsv calls this every kStep rows. Processing events lets Cancel be pressed, and
        // returning false stops the save.
        progress.told = [&dialog](std::size_t written) {
            dialog->setValue(static_cast<int>(written));
            QCoreApplication::processEvents();
            return !dialog->wasCanceled();
        };
    }
    const CsvSaveResult result =
        saveCsv(*set_, rows, QFile::encodeName(name).toStdString(), progress);
    dialog.reset();
    // Only a failure is reported. A cancel shows no message.
    if (result.outcome == CsvOutcome::Failed) {
        // Uses the application's title when there is an application object, else the window's own
        // title.
        const auto* app = widgets::Application::instance();
        widgets::showMessage(widgets::MessageIcon::Error,
                             app != nullptr ? app->title() : window_->windowTitle(),
                             QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                                 .arg(name, widgets::systemText(result.failure.c_str())));
    }
}
