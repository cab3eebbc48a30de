// Links of the HTML renderer: the areas the drawing pass records for each link, hovering, and
// following a link (web addresses through the desktop's URL opener, messages to the owner).

#include "widgets/CPPHtmlDrawer.h"
#include "widgets/HtmlTags.h"

#include "platform/UrlOpener.h"

#include <QString>

void CPPHtmlDrawer::StartLink(std::u16string_view name, std::u16string_view tag)
{
    PushStyle(name);
    ++m_nCurLink;
    if (auto href = HtmlTagAttribute(tag, u"href")) {
        m_style.nTypeLink = LINK_HREF;
        m_style.sHyperlink = *href;
    } else {
        m_style.nTypeLink = LINK_MESSAGE;
        m_style.sHyperlink = HtmlTagAttribute(tag, u"msg").value_or(u"");
    }
    ApplyRule(m_style, m_nCurLink == m_nHoverIndexLink ? u"a:hover" : u"a:link");
}

void CPPHtmlDrawer::AddLinkArea(const DrawRect& rect)
{
    if (m_style.nTypeLink == LINK_NONE)
        return;
    m_arrLinks.push_back({rect, m_style.nTypeLink, m_nCurLink, m_style.sHyperlink});
}

int CPPHtmlDrawer::HitTestLink(DrawPoint point) const
{
    for (size_t i = 0; i < m_arrLinks.size(); ++i)
        if (m_arrLinks[i].rect.Contains(point.x, point.y))
            return static_cast<int>(i);
    return -1;
}

bool CPPHtmlDrawer::OnMouseMove(DrawPoint point)
{
    const int index = HitTestLink(point);
    if (index >= 0) {
        const HtmlLinkArea& link = m_arrLinks[static_cast<size_t>(index)];
        if (link.nIndexLink != m_nHoverIndexLink) {
            m_nHoverIndexLink = link.nIndexLink;
            if (m_linkNotify)
                m_linkNotify(m_nHoverIndexLink);
        }
        return !link.sLink.empty();
    }
    if (m_nHoverIndexLink != kNoHoveredLink) {
        m_nHoverIndexLink = kNoHoveredLink;
        if (m_linkNotify)
            m_linkNotify(kNoHoveredLink);
    }
    return false;
}

void CPPHtmlDrawer::JumpToLink(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_arrLinks.size())
        return;
    const HtmlLinkArea link = m_arrLinks[static_cast<size_t>(index)];
    if (link.sLink.empty())
        return;
    if (link.nTypeLink == LINK_HREF) {
        // Only web addresses, and only through the desktop's URL opener: never a command line.
        if (IsWebAddress(QString::fromStdU16String(link.sLink).toStdString()) && m_urlOpener)
            m_urlOpener(link.sLink);
    } else if (link.nTypeLink == LINK_MESSAGE && m_linkMessage) {
        m_linkMessage(link.sLink, m_linkParam);
    }
}
