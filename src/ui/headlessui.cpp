#include "ui/headlessui.h"

namespace velmora {

void HeadlessUi::information(const std::string& text) {
    messages.push_back(text);
    if (out_) *out_ << text << '\n' << std::flush;
}

bool HeadlessUi::question(const std::string& text) {
    questions.push_back(text);
    if (out_) *out_ << text << (answer ? " Yes" : " No") << '\n' << std::flush;
    return answer;
}

void HeadlessUi::statusChanged(bool isBusy, const std::string& text) {
    busy = isBusy;
    status = text;
}

void HeadlessUi::logLine(const std::string& line) {
    if (out_) *out_ << line << '\n' << std::flush;
}

void HeadlessUi::problemRecorded(const std::vector<std::string>& lines) {
    if (!problems_) return;
    for (const std::string& line : lines) *problems_ << line << '\n';
    *problems_ << '\n' << std::flush;
}

}  // namespace velmora
