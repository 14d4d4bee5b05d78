#pragma once
// The lines a text box shows, as it broke them: the page's text as the album
// window lays it out, for a page that cannot ask the window.
#include <QPlainTextEdit>
#include <QStringList>

namespace web {

QStringList textLines(const QPlainTextEdit& box);

} // namespace web
