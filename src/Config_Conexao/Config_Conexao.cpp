/*
 * Tests a server and directory for the log database and saves them to system.ini. A test first
 * makes sure the log's account exists on the server, then completes the directory and builds the
 * database path as the data module does. It then opens SQLConnection1 and times the connect. Only
 * a successful open, or a missing file in a directory the server can write, enables the save
 * button. Saving writes both fields and sets Tag to 1. The handlers run through widgets::guarded,
 * so errors rethrown here leave through that wrapper.
 */
#include "Config_Conexao.h"

#include "ui_Config_Conexao.h"

#include "Dados_Log/Dados_Log.h"
#include "IB_CriaDB/IB_CriaDB.h"
#include "firebird/DatabaseError.h"
#include "firebird/ScratchDatabase.h"
#include "ini/IniFile.h"
#include "widgets/Application.h"
#include "widgets/Fonts.h"
#include "widgets/Glyphs.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>

namespace {

// Settings for the trial connect only; the composed path is set under DataBase just before
// opening.
const char* const kTrialParams[] = {
    "DriverName=Interbase",
    "BlobSize=-1",
    "Database=",
    "ErrorResourceFile=",
    "LocaleCode=0000",
    "Password=wund",
    "RoleName=RoleName",
    "ServerCharSet=",
    "SQLDialect=3",
    "Interbase TransIsolation=ReadCommited",
    "User_Name=MBCXOVA8",
    "WaitOnLocks=True",
};

// Whether the administrator can create a database beside `path`, that is the
// server reaches its directory and may write there.
bool serverCanCreateIn(const std::string& path) {
    // The only test is whether building the scratch database beside `path` throws; any
    // DatabaseError counts as no.
    try {
        const firebird::ScratchDatabase probe(path + ".probe", kUsuarioAdmin, kSenhaAdmin);
        return true;
    } catch (const firebird::DatabaseError&) {
        return false;
    }
}

}  // namespace

const QString kWillBeCreated =
    QStringLiteral("Banco de Dados de Log será criado ao iniciar o sistema...");

// Example: "C:/dados" holds "/" first, so it becomes "C:/dados/". An empty text becomes just "\",
// and "dados  " becomes "dados  \", with the separator after the blanks.
QString normalizeDirectory(const QString& directory) {
    QChar separator = u'\\';
    for (QChar c : directory) {
        if (c == u'/' || c == u'\\') {
            separator = c;
            break;
        }
    }
    // Steps back over blanks and control characters, code up to space, only to find the last real
    // character; the blanks stay in the result.
    qsizetype last = directory.size() - 1;
    while (last >= 0 && directory[last].unicode() <= u' ')
        --last;
    if (last < 0 || (directory[last] != u'/' && directory[last] != u'\\')) {
        return directory + separator;
    }
    return directory;
}

QString connectionTimeText(qint64 elapsedMilliseconds) {
    // Only the seconds within the minute are shown. For example, 75300 ms gives 75 s, then 15,
    // shown as "15"; 4000 ms shows as "04".
    const qint64 seconds = (elapsedMilliseconds / 1000) % 60;
    return QStringLiteral("Conexão estabelecida em %1 segundos.")
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

TFrmConfig_Conexao::TFrmConfig_Conexao(QWidget* owner)
    : QDialog(owner), ui(std::make_unique<Ui::TFrmConfig_Conexao>()) {
    ui->setupUi(this);
    setFont(widgets::tahoma(11));
    ui->Panel1->setFont(widgets::tahoma(13, true));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::WindowTitleHint);
    setFixedSize(514, 215);
    // Its owner, the main window, is not shown yet: centre on the screen instead.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // One status panel, 350 pixels wide.
    statusPanel_ = new QLabel(ui->StatusBar1);
    statusPanel_->setFixedWidth(350);
    statusPanel_->setFrameShape(QFrame::Panel);
    statusPanel_->setFrameShadow(QFrame::Sunken);
    ui->StatusBar1->addWidget(statusPanel_);

    ui->BitBtn1->setIcon(widgets::glyph(widgets::Glyph::NetworkedComputers));
    ui->BitBtn2->setIcon(widgets::glyph(widgets::Glyph::FloppyDisk));
    ui->BitBtn3->setIcon(widgets::glyph(widgets::Glyph::Door));

    // The log's own account is tried first; BitBtn1Click switches to the administrator only on a
    // login or privilege error.
    IBSecurityService1.userName = kUsuarioLog;
    IBSecurityService1.password = kSenhaLog;

    connect(ui->BitBtn1, &QPushButton::clicked, this, widgets::guarded([this] { BitBtn1Click(); }));
    connect(ui->BitBtn2, &QPushButton::clicked, this, widgets::guarded([this] { BitBtn2Click(); }));
    connect(ui->BitBtn3, &QPushButton::clicked, this, widgets::guarded([this] { BitBtn3Click(); }));
    ui->edServidor->setFocus();
}

TFrmConfig_Conexao::~TFrmConfig_Conexao() = default;

QString TFrmConfig_Conexao::statusText() const {
    return statusPanel_->text();
}

void TFrmConfig_Conexao::setStatus(const QString& text) {
    statusPanel_->setText(text);
    statusPanel_->repaint();
}

void TFrmConfig_Conexao::BitBtn1Click() {
    setStatus(QStringLiteral("Aguarde... Verificando Usuário..."));

    const std::string servidor = ui->edServidor->text().toStdString();
    try {
        VerificaUsuarioLog(IBSecurityService1, servidor);
    } catch (const firebird::DatabaseError& e) {
        // On a new server the log's account does not exist yet, so it can
        // neither attach nor add itself: the administrator adds it, as
        // provisioning would.
        if (!e.hasCode(isc_login) && !e.hasCode(isc_no_priv))
            throw;
        firebird::ServiceManager administrator;
        administrator.userName = kUsuarioAdmin;
        administrator.password = kSenhaAdmin;
        VerificaUsuarioLog(administrator, servidor);
    }

    // Completing the directory first makes the path join it and SYSTEM.DAT with a separator; the
    // field shows the completed text.
    ui->edCaminho->setText(normalizeDirectory(ui->edCaminho->text()));

    for (const char* entry : kTrialParams)
        SQLConnection1.params().add(entry);
    // Any connection left from an earlier test is closed before the path changes.
    SQLConnection1.close();
    // The same composition as the log connection's.
    const std::string path = composeDatabasePath(servidor, ui->edCaminho->text().toStdString());
    SQLConnection1.params().setValue("DataBase", path);

    setStatus(QStringLiteral("Aguarde... Tentando Conexão..."));
    // Only the open is timed; the account check above is not.
    const QDateTime before = QDateTime::currentDateTime();
    try {
        SQLConnection1.open();
    } catch (const firebird::DatabaseError& e) {
        // A directory the server can write but without the log's file yet:
        // the first start creates it.
        if (e.hasCode(isc_io_open_err) && e.noSuchFile() && serverCanCreateIn(path)) {
            setStatus(kWillBeCreated);
            ui->BitBtn2->setEnabled(true);
            // The open failed, so there is nothing to close; saving is allowed anyway.
            return;
        }
        setStatus(QStringLiteral("Conexão Falhou..."));
        throw;
    } catch (...) {
        setStatus(QStringLiteral("Conexão Falhou..."));
        throw;
    }
    const QDateTime after = QDateTime::currentDateTime();
    setStatus(connectionTimeText(before.msecsTo(after)));
    ui->BitBtn2->setEnabled(true);
    // The test leaves no connection open once it has been timed.
    SQLConnection1.close();
}

void TFrmConfig_Conexao::BitBtn2Click() {
    // This is the same file the data module reads through camIniUsr, so the next connect of BDLog
    // uses these values.
    ini::IniFile settings(TdmLog::camIniUsr() + "system.ini");
    settings.writeString("SYSTEM", "Servidor", ui->edServidor->text().toStdString());
    settings.writeString("SYSTEM", "Caminho", ui->edCaminho->text().toStdString());
    // Read by the start-up to tell whether a configuration was saved.
    Tag = 1;
    setStatus(QStringLiteral("Configuração salva com sucesso..."));
}

void TFrmConfig_Conexao::BitBtn3Click() {
    close();
}
