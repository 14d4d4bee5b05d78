#pragma once
// 「スマートフォンで見る」: the window of one share. It has the page written
// (with its progress and 中止), then shows the address as a QR code and as
// text to copy, how many phones have opened it, and 「共有をやめる」. With
// several private addresses it lets the user choose one; with none it says so
// and serves nothing. The server works on a thread of its own, so the window
// stays responsive while phones download.
#include "share/Server.h"

#include <QHostAddress>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace share {

struct ShareSettings {
    std::filesystem::path album;
    std::filesystem::path cache;         // where the pages are kept
    std::optional<QHostAddress> address; // --address: the only one, loopback allowed
    unsigned port = 0;                   // any free one when 0
    double pageSeconds = 0;              // of the page's autoplay
    std::optional<std::filesystem::path> soundFont;
    std::function<std::vector<QHostAddress>()> lanAddresses; // the computer's private ones
    std::chrono::steady_clock::duration idleEnd = std::chrono::minutes(30);
    const std::atomic<bool>* interrupt = nullptr; // Ctrl+C, SIGTERM: the window closes
};

class ShareWindow : public QWidget {
    Q_OBJECT
  public:
    explicit ShareWindow(ShareSettings settings);
    ~ShareWindow() override;

    // Writes or finds the page, then shares it; returns once sharing has begun
    // or could not.
    void begin();

    const Server* server() const { return server_.get(); }
    QString shownAddress() const;
    QString message() const;
    QString phonesShown() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void createControls();
    void wireEvents();
    void shareOn(int choice);
    void stopSharing();
    void tick();
    void showMessage(const QString& text);
    void copyAddress();

    ShareSettings settings_;
    std::filesystem::path page_;
    std::string policy_;
    std::vector<QHostAddress> addresses_;
    std::unique_ptr<Server> server_;
    std::atomic<bool> cancel_{false};
    bool preparing_ = false;
    bool closeAfterPreparing_ = false;
    QTimer ticker_;

    QLabel* heading_ = nullptr;
    QLabel* working_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancelButton_ = nullptr; // 中止
    QComboBox* choice_ = nullptr;
    QLabel* code_ = nullptr;
    QLineEdit* address_ = nullptr;
    QPushButton* copy_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* stop_ = nullptr; // 共有をやめる
};

} // namespace share
