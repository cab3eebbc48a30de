#pragma once
// One HTML message box on screen: lays out the header, the message with its icon, the buttons,
// the do-not-show-again check box and the footer, paints them, follows links and counts down.

#include "widgets/CPPHtmlDrawer.h"
#include "widgets/PPMessageBoxParams.h"

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

class CPPMessageBoxTemplate : public QDialog {
public:
    // Layout constants (pixels).
    static constexpr int kCellPadding = 5;
    static constexpr int kHtmlPadding = 14;
    static constexpr int kCheckBoxMargin = 10;
    static constexpr int kCheckBoxSize = 13;
    static constexpr int kButtonGap = 11;
    static constexpr int kButtonMargin = 11;
    static constexpr int kMinButtonWidth = 80;
    static constexpr int kMinButtonHeight = 23;

    // `params` must already carry the resolved owner and caption.
    explicit CPPMessageBoxTemplate(const PPMessageBoxParams& params);
    ~CPPMessageBoxTemplate() override;

    // What the box shows, for its callers and tests.
    struct Button {
        int id;
        QPushButton* widget;
    };
    const std::vector<Button>& Buttons() const { return m_buttons; }
    QSize ButtonSize() const { return m_buttonSize; }
    bool CloseAllowed() const { return m_closeAllowed; }
    int DefaultButtonId() const;
    QCheckBox* CheckBox() const { return m_checkBox; }
    CPPHtmlDrawer& MessageDrawer() { return *m_message; }
    const std::u16string& MessageHtml() const { return m_messageHtml; }
    QRect MessageRect() const;  // where the message is drawn, in client coordinates
    int Countdown() const { return m_countdown; }
    bool FooterExpanded() const { return m_footerExpanded; }

    // Presses a button as a click would (Help, Report and More keep the box open).
    void OnButton(int id);
    // Where link addresses go; the desktop's URL opener unless replaced.
    void SetUrlOpener(std::function<bool(const std::u16string&)> opener);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::u16string Resolve(const PPMsgBoxText& text) const;
    std::u16string ButtonCaption(int id) const;
    std::u16string CountdownCaption() const;
    void CreateControls();
    void PlaceControls();
    void Tick();
    void End(int id);
    QImage Background();
    void DrawSeparator(DrawSurface& surface, const PPMessageBoxArea& area, int top);
    void ForEachArea(const std::function<void(CPPHtmlDrawer&)>& f);

    PPMessageBoxParams m_params;
    QFont m_font;
    int m_logPixelsY = 96;
    int m_iconId = 0;
    std::u16string m_caption;
    std::u16string m_messageHtml;
    std::u16string m_headerHtml;
    std::u16string m_footerHtml;
    std::unique_ptr<CPPHtmlDrawer> m_header, m_message, m_footer;
    int m_headerHeight = 0, m_messageHeight = 0, m_footerHeight = 0, m_buttonAreaHeight = 0;
    int m_clientWidth = 0, m_clientHeight = 0;
    std::vector<Button> m_buttons;
    size_t m_defaultIndex = 0;
    QSize m_buttonSize;
    QCheckBox* m_checkBox = nullptr;
    QLabel* m_checkLabel = nullptr;
    bool m_closeAllowed = true;
    bool m_closeAllowedByButtons = true;
    bool m_footerExpanded = false;
    int m_countdown = 0;
    QTimer m_timer;
    std::u16string m_defaultCaption;  // the default button's caption before any countdown
    QImage m_background;
    std::function<bool(const std::u16string&)> m_urlOpener;
};
