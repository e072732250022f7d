/*
 * Writes each run error as one line led by the product id, flushed at once, and leaves ending to
 * the callback.
 */
#include "deckcvt/run/ztConsoleView.h"

TztConsoleView::TztConsoleView(std::string ProductId, std::function<void()> Quit, std::FILE* Errors)
    : productId_(std::move(ProductId)), quit_(std::move(Quit)), errors_(Errors)
{
}

void TztConsoleView::ShowRunError(const std::string& Text)
{
    std::fprintf(errors_, "%s: %s\n", productId_.c_str(), Text.c_str());
    std::fflush(errors_);
}

void TztConsoleView::CloseProgram()
{
    quit_();
}
