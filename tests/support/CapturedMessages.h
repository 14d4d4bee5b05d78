#pragma once
// The message boxes of either program, kept instead of shown: what was said,
// what was asked, and scripted answers.
#include "widgets/MessageBoxes.h"

#include <QString>
#include <deque>
#include <vector>

namespace testsupport {

class CapturedMessages : public widgets::MessageBoxes {
  public:
    std::vector<QString> messages;
    std::vector<QString> questions;
    std::deque<bool> answers; // for confirm; an empty script answers Cancel
    std::vector<QString> asked;
    std::deque<bool> askAnswers; // for ask; an empty script answers No
    void message(const QString& text) override { messages.push_back(text); }
    bool confirm(const QString& text) override {
        questions.push_back(text);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool ask(const QString& text) override {
        asked.push_back(text);
        if (askAnswers.empty()) return false;
        const bool answer = askAnswers.front();
        askAnswers.pop_front();
        return answer;
    }
};

} // namespace testsupport
