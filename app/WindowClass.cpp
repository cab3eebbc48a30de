/*
 * Builds the argc and argv that Qt gets, with kWindowClass as the program's name, and names the
 * application and desktop file after it.
 */
#include "app/WindowClass.h"

#include <QCoreApplication>
#include <QGuiApplication>

QtCommandLine::QtCommandLine(int argc, char** argv)
{
    m_values.push_back(m_name.data());
    for (int i = 1; i < argc; ++i)
        m_values.push_back(argv[i]);
    m_count = static_cast<int>(m_values.size());
    m_values.push_back(nullptr);  // argv[argc], as the system gives it
    QCoreApplication::setApplicationName(QString::fromLatin1(kWindowClass));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kWindowClass));
}
