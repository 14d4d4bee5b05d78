/*
 * Builds the share window, prepares the page on the GUI thread, then serves it and shows where
 * phones can fetch it. preparePage runs inside begin() and keeps the window alive by pumping
 * events from its progress callback. After that, shareOn starts a Server on the chosen address and
 * shows its URL as a QR image and as text. A 200 ms ticker updates the phone count, closes the
 * window on an interrupt, and ends sharing once the server has been idle for idleEnd. The Server
 * is owned by server_ alone, and stopSharing, which resets it, is the only place sharing ends.
 */
#include "share/ShareWindow.h"

#include "share/Addresses.h"
#include "share/PageCache.h"
#include "share/QrCode.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace share {
namespace {

// A code of about ten centimetres on a usual screen: a phone reads it from a
// metre away.
constexpr int kCodePixels = 400;
// The ticker is started in the constructor, so it also fires during preparation through
// processEvents, where tick returns early because server_ is still null.
constexpr int kTickMs = 200; // the phones counted, the idle end and the signals looked at

// Zero gets its own sentence rather than a count, so a fresh share reads as not yet opened.
QString phonesText(int phones) {
    if (phones == 0) return "まだどのスマートフォンでも開かれていません";
    return QString("%1 台のスマートフォンで開かれました").arg(phones);
}

} // namespace

// An injected lanAddresses function wins, and the system lookup is only the fallback. Deletion on
// close is off, so closing only hides the window and its owner decides when it is destroyed.
ShareWindow::ShareWindow(ShareSettings settings) : settings_(std::move(settings)) {
    if (!settings_.lanAddresses) settings_.lanAddresses = lanAddresses;
    setWindowTitle("スマートフォンで見る");
    setAttribute(Qt::WA_DeleteOnClose, false);
    createControls();
    wireEvents();
    ticker_.start(kTickMs);
}

// Destroying the window also destroys any running Server, closing its port.
ShareWindow::~ShareWindow() {
    stopSharing();
}

// Only the preparation row starts visible. The address picker, the code, the address row, the
// count and the message stay hidden until begin() or shareOn has something to show.
void ShareWindow::createControls() {
    auto* layout = new QVBoxLayout(this);
    heading_ =
        new QLabel(QString("アルバム「%1」を、同じ Wi-Fi につながったスマートフォンで見られます。")
                       .arg(QString::fromStdString(settings_.album.filename().string())));
    heading_->setWordWrap(true);
    layout->addWidget(heading_);

    working_ = new QLabel("ページを用意しています…");
    progress_ = new QProgressBar;
    // The range matches the steps reported through core::Progress, which the progress callback
    // writes straight into the bar.
    progress_->setRange(0, core::kProgressSteps);
    cancelButton_ = new QPushButton("中止");
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(cancelButton_);
    layout->addWidget(working_);
    layout->addLayout(progressRow);

    choice_ = new QComboBox;
    choice_->setAccessibleName("つなぐアドレス");
    choice_->hide();
    layout->addWidget(choice_);

    code_ = new QLabel;
    code_->setAlignment(Qt::AlignCenter);
    code_->setAccessibleName("アドレスの QR コード");
    code_->hide();
    layout->addWidget(code_, 1);

    address_ = new QLineEdit;
    address_->setReadOnly(true);
    address_->setAccessibleName("アドレス");
    copy_ = new QPushButton("コピー");
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(address_, 1);
    addressRow->addWidget(copy_);
    layout->addLayout(addressRow);
    address_->hide();
    copy_->hide();

    count_ = new QLabel;
    count_->hide();
    layout->addWidget(count_);
    message_ = new QLabel;
    message_->setWordWrap(true);
    message_->hide();
    layout->addWidget(message_);

    stop_ = new QPushButton("共有をやめる");
    auto* stopRow = new QHBoxLayout;
    stopRow->addStretch(1);
    stopRow->addWidget(stop_);
    layout->addLayout(stopRow);
    // The minimum width leaves room for the QR code plus some margin.
    setMinimumWidth(kCodePixels + 80);
}

// 中止 only raises cancel_, and the export notices it at its next progress step. The stop button
// goes through close(), and so through closeEvent. activated fires only on a user's choice, so
// adding items in begin() does not start extra servers.
void ShareWindow::wireEvents() {
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel_ = true; });
    connect(copy_, &QPushButton::clicked, this, &ShareWindow::copyAddress);
    connect(stop_, &QPushButton::clicked, this, &QWidget::close);
    connect(choice_, &QComboBox::activated, this, &ShareWindow::shareOn);
    connect(&ticker_, &QTimer::timeout, this, &ShareWindow::tick);
}

void ShareWindow::begin() {
    web::ExportRequest request;
    request.album = settings_.album;
    request.pageSeconds =
        settings_.pageSeconds > 0 ? settings_.pageSeconds : core::kDefaultPageSeconds;
    request.soundFont = settings_.soundFont;
    request.cancel = &cancel_;
    // Export warnings are dropped in the window.
    request.warn = [](const std::string&) {}; // album-web tells them; the page shows the rest
    // The export runs on this thread: the window is kept alive between its steps.
    request.progress = [this](const core::Progress& p) {
        progress_->setValue(p.steps);
        if (settings_.interrupt && settings_.interrupt->load()) cancel_ = true;
        // Running the event loop here lets 中止, the close button and the ticker act while the
        // export is still on the stack.
        QApplication::processEvents();
    };
    // preparing_ tells closeEvent that preparePage has not returned yet, so a close at this point
    // must be deferred.
    preparing_ = true;
    const PreparedPage prepared = preparePage(request, settings_.cache);
    preparing_ = false;
    working_->hide();
    progress_->hide();
    cancelButton_->hide();
    // closeAfterPreparing_ records a close asked for during preparation. Now preparing_ is false,
    // so this close() is accepted by closeEvent.
    if (closeAfterPreparing_ || prepared.cancelled) {
        close();
        return;
    }
    if (!prepared.ok) {
        showMessage(QString::fromStdString(prepared.error));
        stop_->setText("閉じる");
        return;
    }
    page_ = prepared.file;
    policy_ = prepared.policy;

    // An explicit --address is served alone, even a loopback one. Otherwise the LAN lookup
    // decides, and an empty list ends with a message and nothing served.
    addresses_ = settings_.address ? std::vector<QHostAddress>{*settings_.address}
                                   : settings_.lanAddresses();
    if (addresses_.empty()) {
        showMessage("このコンピューターは家庭のネットワーク（Wi-Fi や LAN）につながっていない"
                    "ため、スマートフォンに見せられません。スマートフォンと同じ Wi-Fi に"
                    "つないでから、もう一度開いてください。");
        stop_->setText("閉じる");
        return;
    }
    for (const QHostAddress& a : addresses_)
        choice_->addItem(a.toString());
    // The picker appears only when there is more than one address to choose from.
    choice_->setVisible(addresses_.size() > 1);
    shareOn(0);
}

// The previous server is destroyed first, so its port and transfers close before a new one opens.
// Every call makes a new token, so choosing another address also gives a new secret path.
void ShareWindow::shareOn(int choice) {
    stopSharing();
    ServerSettings settings;
    // at() throws for an index outside addresses_, rather than reading past the end.
    settings.address = addresses_.at(static_cast<std::size_t>(choice));
    settings.port = settings_.port;
    settings.page = page_;
    settings.policy = policy_;
    settings.token = newToken();
    std::string error;
    server_ = Server::start(settings, &error);
    // On failure the sharing widgets of any previous server are hidden, so no stale address stays
    // on screen beside the error.
    if (!server_) {
        code_->hide();
        address_->hide();
        copy_->hide();
        count_->hide();
        showMessage(QString::fromStdString(error));
        return;
    }
    message_->hide();
    const std::string url = server_->url();
    const auto modules = qrModules(url);
    // The side counts the quiet zone on both edges, and the scale rounds up so the image is at
    // least kCodePixels wide. For example, a side of 41 gives scale (400 + 40) / 41 = 10 and an
    // image 410 pixels wide.
    const int side = static_cast<int>(modules.size()) + 2 * kQuietModules;
    const int scale = (kCodePixels + side - 1) / side;
    code_->setPixmap(QPixmap::fromImage(qrImage(modules, scale)));
    address_->setText(QString::fromStdString(url));
    // The whole address in view, to be read out or typed.
    address_->setMinimumWidth(address_->fontMetrics().horizontalAdvance(address_->text()) + 32);
    address_->setCursorPosition(0);
    for (QWidget* w : {static_cast<QWidget*>(code_), static_cast<QWidget*>(address_),
                       static_cast<QWidget*>(copy_), static_cast<QWidget*>(count_)})
        w->show();
    // A new server starts with no phones, so the count is reset.
    count_->setText(phonesText(0));
    stop_->setText("共有をやめる");
    // The window's own minimum width keeps the layout from growing it: widen
    // it here, or the copy button would stand over the address's end.
    resize(size().expandedTo(minimumSizeHint()));
}

void ShareWindow::stopSharing() {
    server_.reset();
}

void ShareWindow::tick() {
    if (settings_.interrupt && settings_.interrupt->load()) {
        close();
        return;
    }
    if (!server_) return;
    count_->setText(phonesText(server_->phones()));
    // After the idle end the server is gone, so later ticks return early at the null check. The
    // count label stays showing its last number.
    if (server_->idleFor(settings_.idleEnd)) {
        stopSharing();
        code_->hide();
        copy_->hide();
        address_->hide();
        showMessage(
            QString("%1 分のあいだ、どのスマートフォンからも開かれなかったので、"
                    "共有を終えました。")
                .arg(std::chrono::duration_cast<std::chrono::minutes>(settings_.idleEnd).count()));
        stop_->setText("閉じる");
    }
}

void ShareWindow::showMessage(const QString& text) {
    message_->setText(text);
    message_->show();
}

void ShareWindow::copyAddress() {
    QApplication::clipboard()->setText(address_->text());
}

// These getters report what is on screen: an empty string while the widget is hidden.
QString ShareWindow::shownAddress() const {
    return address_->isHidden() ? QString() : address_->text();
}

QString ShareWindow::phonesShown() const {
    return count_->text();
}

QString ShareWindow::message() const {
    return message_->isHidden() ? QString() : message_->text();
}

// Accepting here while the export is running would destroy the window under preparePage's
// callback. So the close is refused, and begin() closes again once the export returns.
void ShareWindow::closeEvent(QCloseEvent* event) {
    if (preparing_) {
        // The export is still on the stack: it ends at its next step, then the window closes.
        cancel_ = true;
        closeAfterPreparing_ = true;
        event->ignore();
        return;
    }
    stopSharing();
    ticker_.stop();
    event->accept();
}

} // namespace share
