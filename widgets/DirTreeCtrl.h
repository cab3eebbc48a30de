#pragma once
// The tree control of the settings page: a standard tree that paints without flicker and can
// lay a tiled background picture under its items (the program sets none). CDIBitmap reads a
// 256-colour device-independent bitmap and CBmpPalette makes a palette from its colour table;
// the program never fills either.
#include "platform/ui/DialogTemplate.h"

#include <QImage>
#include <QPixmap>
#include <QTreeWidget>
#include <QVector>

#include <cstdint>
#include <istream>
#include <optional>
#include <vector>

class CDIBitmap {
public:
    // Reads "BM", the file header, a 40-byte information header, a 256-entry colour table and
    // the pixel rows. False (with a log line) for anything else.
    bool Read(std::istream& in);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int BitCount() const { return m_bitCount; }
    const std::vector<std::uint32_t>& ColorTable() const { return m_colours; }  // 0xAARRGGBB
    const std::vector<std::uint8_t>& Bits() const { return m_bits; }
    // The picture, for 8-bit bitmaps; a null image otherwise.
    QImage ToImage() const;

private:
    int m_width = 0;
    int m_height = 0;
    int m_bitCount = 0;
    std::vector<std::uint32_t> m_colours;
    std::vector<std::uint8_t> m_bits;
};

class CBmpPalette {
public:
    explicit CBmpPalette(const CDIBitmap* dib = nullptr);
    const QVector<QRgb>& Entries() const { return m_entries; }

private:
    QVector<QRgb> m_entries;
};

class CDirTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CDirTreeCtrl(QWidget* parent = nullptr);
    static QWidget* Create(const kestrum::ui::ControlTemplate& control, QWidget* parent);

    // A picture tiled under the items, scrolling with them; a null pixmap removes it.
    void SetBackgroundImage(const QPixmap& picture);
    bool HasBackgroundImage() const { return !m_background.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CBmpPalette m_palette;
    QPixmap m_background;
    CDIBitmap m_dib;
};
