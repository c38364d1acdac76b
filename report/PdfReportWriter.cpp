// Pango and cairo first: GLib's headers use names that Qt defines as macros.
#include "report/PdfReportWriter.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QTextLayout>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "report/BandedReport.h"
#include "report/ReportCanvas.h"

namespace report {

namespace {

// Readers that put a right-to-left line back in reading order take the blanks beside a
// left-to-right word into that word, and the next word runs on without a blank («۳۴طبقه»). Such a
// blank goes into the file with a right-to-left mark after it, which keeps it in its place.
const QByteArray kMarkedBlank = QByteArrayLiteral(" \u200F");

const QByteArray kNonJoiner = QByteArrayLiteral("\u200C");
const QByteArray kLeftToRightMark = QByteArrayLiteral("\u200E");

// Twips per PDF point.
constexpr double kTwipsPerPoint = 20.0;
// The resolution a report is laid out for, as on the printer: page breaks and places come out
// the same on paper and in the file.
constexpr int kLayoutDpi = 1200;

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using Context = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;

struct GObjectDeleter {
    void operator()(void* p) const { g_object_unref(p); }
};
template <typename T>
using GOwned = std::unique_ptr<T, GObjectDeleter>;

// One run of glyphs of one font, placed from the start of its line's baseline.
struct GlyphRun {
    cairo_scaled_font_t* font = nullptr;  // owned by the Pango font kept in the canvas
    QByteArray utf8;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    cairo_text_cluster_flags_t flags = cairo_text_cluster_flags_t(0);
};

struct ShapedText {
    double width = 0;  // twips
    std::vector<GlyphRun> runs;
};

struct TextKey {
    QString text;
    int size;
    bool bold;
    bool rightToLeft;
    bool operator==(const TextKey& o) const {
        return size == o.size && bold == o.bold && rightToLeft == o.rightToLeft && text == o.text;
    }
};
size_t qHash(const TextKey& key, size_t seed = 0) {
    return ::qHash(key.text, seed) ^ (size_t(key.size) * 2 + key.bold) ^ (key.rightToLeft ? 0x9e37 : 0);
}

// The cairo/Pango canvas of a PDF file. Each text is shaped by Pango in the font Qt laid it out
// in and written with its letters beside its glyphs. A glyph that stands for several letters (the
// lam-alef of «پلاک») comes out of poppler's readers (pdftotext, Evince, Okular) with its letters
// reversed in right-to-left text; such a glyph is written for its first letter alone, and each
// further letter rides on an empty glyph at the glyph's leading edge, so every glyph stands for
// exactly one letter and every reader finds the typed word.
class PdfCanvas final : public Canvas {
public:
    PdfCanvas(cairo_t* cr, const QString& family) : m_cr(cr), m_family(family.toUtf8()) {
        m_fonts = pango_cairo_font_map_get_default();
        m_context.reset(pango_font_map_create_context(m_fonts));
        pango_cairo_update_context(m_cr, m_context.get());
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(m_context.get(), options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(m_context.get(), FALSE);
    }
    ~PdfCanvas() override {
        for (PangoFont* font : m_keptFonts) g_object_unref(font);
    }

    void fillRect(const QRect& area, const QColor& colour) override {
        flush();
        setColour(colour);
        cairo_rectangle(m_cr, area.x(), area.y(), area.width(), area.height());
        cairo_fill(m_cr);
    }

    // Rules of one colour and width come in runs: a table row has a dozen, and a column's rules
    // meet row after row. They are kept until something other than text is drawn, and a column's
    // abutting pieces go out as one line; the page looks the same, the file is far shorter.
    void drawRule(const QPoint& from, const QPoint& to, const QColor& colour, int width) override {
        if (!m_rules.empty() && (colour != m_ruleColour || width != m_ruleWidth)) flushRules();
        m_ruleColour = colour;
        m_ruleWidth = width;
        m_rules.push_back({from, to});
    }

    void drawImage(const QRectF& target, const QImage& picture) override {
        flush();
        cairo_surface_t* surface = imageSurface(picture);
        if (!surface || target.isEmpty()) return;
        cairo_save(m_cr);
        cairo_rectangle(m_cr, target.x(), target.y(), target.width(), target.height());
        cairo_clip(m_cr);
        cairo_translate(m_cr, target.x(), target.y());
        cairo_scale(m_cr, target.width() / picture.width(), target.height() / picture.height());
        cairo_set_source_surface(m_cr, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_GOOD);
        cairo_paint(m_cr);
        cairo_restore(m_cr);
        m_colourSet = false;
    }

    void drawText(const QTextLayout& layout, const QPointF& origin, const QColor& colour) override {
        m_textColour = colour;
        const QFont font = layout.font();
        const QTextOption option = layout.textOption();
        const QString& all = layout.text();
        const bool rightToLeft = option.textDirection() == Qt::LayoutDirectionAuto
                                     ? all.isRightToLeft()
                                     : option.textDirection() == Qt::RightToLeft;
        Qt::Alignment align = option.alignment() & Qt::AlignHorizontal_Mask;
        if (!(align & Qt::AlignAbsolute) && rightToLeft) {
            if (align & Qt::AlignLeft)
                align = Qt::AlignRight;
            else if (align & Qt::AlignRight)
                align = Qt::AlignLeft;
        }
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            QString text = all.mid(line.textStart(), line.textLength());
            while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
            if (text.isEmpty()) continue;
            const ShapedText& shaped = isNumber(text)
                                           ? number(text, font.pixelSize(), font.bold(), rightToLeft)
                                           : shape({text, font.pixelSize(), font.bold(), rightToLeft});
            // Qt placed the line; the same font shaped by Pango has the same width within a hair,
            // and is held to the edge (or the middle) Qt aligned it to.
            const QRectF placed = line.naturalTextRect();
            double x = placed.left();
            if (align & Qt::AlignHCenter)
                x = placed.center().x() - shaped.width / 2;
            else if (align & Qt::AlignRight)
                x = placed.right() - shaped.width;
            const double baseline = origin.y() + line.y() + line.ascent();
            draw(shaped, origin.x() + x, baseline);
        }
    }

    void clip(const QRect& area) override {
        flush();
        cairo_save(m_cr);
        cairo_rectangle(m_cr, area.x(), area.y(), area.width(), area.height());
        cairo_clip(m_cr);
    }
    void unclip() override {
        flush();
        cairo_restore(m_cr);
        m_colourSet = false;
    }

    void flushRules() {
        if (m_rules.empty()) return;
        std::vector<std::pair<QPoint, QPoint>> vertical, horizontal, other;
        for (auto [a, b] : m_rules) {
            if (a.x() == b.x())
                vertical.push_back(a.y() <= b.y() ? std::make_pair(a, b) : std::make_pair(b, a));
            else if (a.y() == b.y())
                horizontal.push_back(a.x() <= b.x() ? std::make_pair(a, b) : std::make_pair(b, a));
            else
                other.push_back({a, b});
        }
        m_rules.clear();
        const auto merge = [](std::vector<std::pair<QPoint, QPoint>>& lines, bool down) {
            const auto along = [down](const QPoint& p) { return down ? p.y() : p.x(); };
            const auto across = [down](const QPoint& p) { return down ? p.x() : p.y(); };
            std::sort(lines.begin(), lines.end(), [&](const auto& l, const auto& r) {
                return across(l.first) != across(r.first) ? across(l.first) < across(r.first)
                                                          : along(l.first) < along(r.first);
            });
            std::vector<std::pair<QPoint, QPoint>> merged;
            for (const auto& line : lines) {
                if (!merged.empty() && across(merged.back().first) == across(line.first) &&
                    along(line.first) <= along(merged.back().second)) {
                    if (along(line.second) > along(merged.back().second)) merged.back().second = line.second;
                    continue;
                }
                merged.push_back(line);
            }
            lines.swap(merged);
        };
        merge(vertical, true);
        merge(horizontal, false);
        for (const auto* lines : {&vertical, &horizontal, &other})
            for (const auto& [a, b] : *lines) {
                cairo_move_to(m_cr, a.x(), a.y());
                cairo_line_to(m_cr, b.x(), b.y());
            }
        setColour(m_ruleColour);
        cairo_set_line_width(m_cr, m_ruleWidth);
        cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
        cairo_stroke(m_cr);
    }

private:
    void setColour(const QColor& colour) {
        if (m_colourSet && colour == m_colour) return;
        cairo_set_source_rgba(m_cr, colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF());
        m_colour = colour;
        m_colourSet = true;
    }

    cairo_surface_t* imageSurface(const QImage& picture) {
        auto it = m_images.find(picture.cacheKey());
        if (it != m_images.end()) return it->second.get();
        const bool opaque = !picture.hasAlphaChannel();
        const QImage pixels =
            picture.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        Surface surface(cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                   pixels.width(), pixels.height()));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
        cairo_surface_flush(surface.get());
        unsigned char* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        for (int y = 0; y < pixels.height(); ++y)
            memcpy(data + size_t(y) * stride, pixels.constScanLine(y), size_t(pixels.width()) * 4);
        cairo_surface_mark_dirty(surface.get());
        return m_images.emplace(picture.cacheKey(), std::move(surface)).first->second.get();
    }

    static bool isNumber(const QString& text) {
        if (text.size() > 64) return false;
        for (const QChar c : text)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        return true;
    }

    // Row numbers, codes, ages and scores hardly repeat, and there are many of them: a number is
    // put together from its digits, shaped once per type size, rather than shaped whole.
    const ShapedText& number(const QString& text, int size, bool bold, bool rightToLeft) {
        const TextKey key{QStringLiteral("0123456789"), size, bold, rightToLeft};
        auto it = m_digits.constFind(key);
        if (it == m_digits.constEnd()) {
            ShapedText digits = shapeNew(key);
            const bool apart = digits.runs.size() == 1 && digits.runs[0].glyphs.size() == 10 &&
                               digits.runs[0].clusters.size() == 10 && digits.runs[0].flags == 0;
            if (!apart) digits.runs.clear();
            it = m_digits.insert(key, digits);
        }
        const ShapedText& digits = *it;
        if (digits.runs.empty()) return shape({text, size, bold, rightToLeft});
        const GlyphRun& all = digits.runs[0];
        const auto advance = [&](int d) {
            return (d + 1 < 10 ? all.glyphs[size_t(d) + 1].x : digits.width) - all.glyphs[size_t(d)].x;
        };
        GlyphRun run;
        run.font = all.font;
        run.utf8 = text.toLatin1();
        double x = 0;
        for (const QChar c : text) {
            const int d = c.unicode() - '0';
            run.glyphs.push_back({all.glyphs[size_t(d)].index, x, all.glyphs[size_t(d)].y});
            run.clusters.push_back({1, 1});
            x += advance(d);
        }
        m_number.width = x;
        m_number.runs.clear();
        m_number.runs.push_back(std::move(run));
        return m_number;
    }

    const ShapedText& shape(const TextKey& key) {
        auto it = m_shaped.constFind(key);
        if (it != m_shaped.constEnd()) return *it;
        if (m_shaped.size() > 20000) m_shaped.clear();
        return *m_shaped.insert(key, shapeNew(key));
    }

    ShapedText shapeNew(const TextKey& key) {
        ShapedText shaped;
        pango_context_set_base_dir(m_context.get(),
                                   key.rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
        GOwned<PangoLayout> layout(pango_layout_new(m_context.get()));
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, m_family.constData());
        pango_font_description_set_absolute_size(description, double(key.size) * PANGO_SCALE);
        pango_font_description_set_weight(description, key.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(layout.get(), description);
        pango_font_description_free(description);
        pango_layout_set_auto_dir(layout.get(), FALSE);
        const QByteArray utf8 = key.text.toUtf8();
        pango_layout_set_text(layout.get(), utf8.constData(), utf8.size());

        PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), 0);
        if (!line) return shaped;
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        shaped.width = double(logical.width) / PANGO_SCALE;
        double x = double(logical.x) / PANGO_SCALE;
        const PangoGlyphItem* previous = nullptr;
        for (GSList* node = line->runs; node; node = node->next) {
            auto* run = static_cast<PangoGlyphItem*>(node->data);
            const double runStart = x;
            for (int g = 0; g < run->glyphs->num_glyphs; ++g)
                x += double(run->glyphs->glyphs[g].geometry.width) / PANGO_SCALE;
            // The blanks around a left-to-right word (a number, a Latin word) in a right-to-left
            // line: the run just left of it starts with the blank after it, the run just right of
            // it ends with the blank before it, in reading order.
            const auto* next = node->next ? static_cast<PangoGlyphItem*>(node->next->data) : nullptr;
            const bool afterLeftToRight = key.rightToLeft && next && run->item->analysis.level % 2 == 1 &&
                                          next->item->analysis.level % 2 == 0;
            const bool beforeLeftToRight = key.rightToLeft && previous &&
                                           run->item->analysis.level % 2 == 1 &&
                                           previous->item->analysis.level % 2 == 0;
            addRun(shaped, run, utf8, runStart, afterLeftToRight, beforeLeftToRight, key.rightToLeft);
            previous = run;
        }
        return shaped;
    }

    void addRun(ShapedText& shaped, PangoGlyphItem* run, const QByteArray& utf8, double runStart,
                bool afterLeftToRight, bool beforeLeftToRight, bool insideRightToLeft) {
        PangoFont* font = run->item->analysis.font;
        if (!font) return;
        cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
        if (!scaled) return;
        if (!m_keptFontSet.contains(font)) {
            m_keptFontSet.insert(font);
            m_keptFonts.push_back(PANGO_FONT(g_object_ref(font)));
        }
        const bool backward = run->item->analysis.level % 2 == 1;
        PangoGlyphString* glyphs = run->glyphs;

        // Glyph positions in visual order, from the run's start.
        std::vector<double> xs(size_t(glyphs->num_glyphs) + 1);
        double x = runStart;
        for (int g = 0; g < glyphs->num_glyphs; ++g) {
            xs[size_t(g)] = x;
            x += double(glyphs->glyphs[g].geometry.width) / PANGO_SCALE;
        }
        xs[size_t(glyphs->num_glyphs)] = x;
        const auto glyphAt = [&](int g) {
            const PangoGlyphInfo& info = glyphs->glyphs[g];
            return cairo_glyph_t{info.glyph, xs[size_t(g)] + double(info.geometry.x_offset) / PANGO_SCALE,
                                 double(info.geometry.y_offset) / PANGO_SCALE};
        };
        const auto drawable = [&](int g) {
            const PangoGlyph id = glyphs->glyphs[g].glyph;
            return id != PANGO_GLYPH_EMPTY && !(id & PANGO_GLYPH_UNKNOWN_FLAG);
        };
        const unsigned long empty = emptyGlyph(scaled);

        // Clusters in logical order; each keeps its glyphs in visual order.
        struct Cluster {
            QByteArray text;
            std::vector<cairo_glyph_t> glyphs;
        };
        std::vector<Cluster> clusters;
        PangoGlyphItemIter iter;
        for (gboolean more = pango_glyph_item_iter_init_start(&iter, run, utf8.constData()); more;
             more = pango_glyph_item_iter_next_cluster(&iter)) {
            const int lo = backward ? iter.end_glyph + 1 : iter.start_glyph;
            const int hi = backward ? iter.start_glyph : iter.end_glyph - 1;
            std::vector<cairo_glyph_t> inked;
            for (int g = lo; g <= hi; ++g)
                if (drawable(g)) inked.push_back(glyphAt(g));
            QByteArray text = utf8.mid(iter.start_index, iter.end_index - iter.start_index);
            if (inked.empty()) {
                // A non-joiner belongs to the word («میرحسینی‌نژاد»): it rides on an empty glyph
                // a hair past the edge where the letter before it ends. Marks of direction and
                // other invisible characters are left out.
                if (text == kNonJoiner && empty != 0 && lo <= hi + 1) {
                    const double edge = backward ? xs[size_t(hi) + 1] : xs[size_t(lo)];
                    clusters.push_back({text, {cairo_glyph_t{empty, backward ? edge - 0.5 : edge + 0.5, 0}}});
                }
                continue;
            }
            if (clusters.empty() && afterLeftToRight && text == " ") {
                clusters.push_back({kMarkedBlank, std::move(inked)});
                continue;
            }
            const QList<uint> letters = QString::fromUtf8(text).toUcs4();
            if (backward && inked.size() == 1 && letters.size() > 1 && empty != 0) {
                // One glyph for several letters: the glyph for the first, and an empty glyph for
                // each further one just past the glyph's left edge, where right-to-left reading
                // goes on, a hair further for each.
                const double edge = xs[size_t(lo)];
                const double step = (xs[size_t(lo) + 1] - edge) * 0.02;
                for (int c = 0; c < letters.size(); ++c) {
                    const char32_t letter = letters.at(c);
                    clusters.push_back({QString::fromUcs4(&letter, 1).toUtf8(),
                                        {c == 0 ? inked.front() : cairo_glyph_t{empty, edge - c * step, 0}}});
                }
                continue;
            }
            clusters.push_back({text, std::move(inked)});
        }
        if (clusters.empty()) return;
        if (beforeLeftToRight && clusters.back().text == " ") clusters.back().text = kMarkedBlank;
        // A Latin run of a right-to-left line that ends on a bracket or a stop («Zorv-30 (Zorv)»):
        // readers take that sign into the Persian words beside it, out of its place, unless a
        // left-to-right mark stands just past it.
        if (insideRightToLeft && !backward && empty != 0) {
            const QString last = QString::fromUtf8(clusters.back().text);
            if (last.size() == 1 && last[0].isPunct())
                clusters.push_back({kLeftToRightMark, {cairo_glyph_t{empty, xs.back() + 0.5, 0}}});
        }

        GlyphRun out;
        out.font = scaled;
        out.flags = backward ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : cairo_text_cluster_flags_t(0);
        for (const Cluster& c : clusters) {
            out.utf8 += c.text;
            out.clusters.push_back({int(c.text.size()), int(c.glyphs.size())});
        }
        // Backward clusters map to glyphs from the end of the array: the array is visual order.
        if (backward)
            for (auto c = clusters.rbegin(); c != clusters.rend(); ++c)
                out.glyphs.insert(out.glyphs.end(), c->glyphs.begin(), c->glyphs.end());
        else
            for (const Cluster& c : clusters)
                out.glyphs.insert(out.glyphs.end(), c.glyphs.begin(), c.glyphs.end());
        shaped.runs.push_back(std::move(out));
    }

    // A glyph of the font that draws nothing and takes no room (a zero-width space's, or a
    // grapheme joiner's); 0 when the font has none.
    unsigned long emptyGlyph(cairo_scaled_font_t* scaled) {
        auto it = m_empty.constFind(scaled);
        if (it != m_empty.constEnd()) return *it;
        unsigned long id = 0;
        for (const char* candidate : {"\u200B", "\u034F", "\u2060"}) {
            cairo_glyph_t* glyphs = nullptr;
            int count = 0;
            if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, candidate, -1, &glyphs, &count, nullptr,
                                                 nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
                count == 1 && glyphs[0].index != 0) {
                cairo_text_extents_t extents;
                cairo_scaled_font_glyph_extents(scaled, glyphs, 1, &extents);
                if (extents.width == 0 && extents.height == 0 && extents.x_advance == 0) id = glyphs[0].index;
            }
            cairo_glyph_free(glyphs);
            if (id != 0) break;
        }
        m_empty.insert(scaled, id);
        return id;
    }

    // Texts are gathered by font, direction and colour and go out together when the page (or
    // something that is not text or a rule) comes: texts never overlap one another, so the
    // order among them does not show, and a few long glyph runs cost cairo far less to write
    // than one per field.
    void draw(const ShapedText& shaped, double x, double baseline) {
        for (const GlyphRun& run : shaped.runs) {
            const bool backward = run.flags & CAIRO_TEXT_CLUSTER_FLAG_BACKWARD;
            TextBatch* batch = nullptr;
            for (TextBatch& b : m_batches)
                if (b.font == run.font && b.backward == backward && b.colour == m_textColour) batch = &b;
            if (!batch) {
                m_batches.push_back({run.font, backward, m_textColour, {}, {}, {}, {}});
                batch = &m_batches.back();
            }
            batch->utf8 += run.utf8;
            batch->clusters.insert(batch->clusters.end(), run.clusters.begin(), run.clusters.end());
            batch->chunks.push_back(batch->glyphs.size());
            for (cairo_glyph_t g : run.glyphs) {
                g.x += x;
                g.y += baseline;
                batch->glyphs.push_back(g);
            }
        }
    }

public:
    // Puts out what is gathered: texts and rules.
    void flush() {
        flushRules();
        for (TextBatch& batch : m_batches) {
            const std::vector<cairo_glyph_t>* glyphs = &batch.glyphs;
            if (batch.backward) {
                // Backward clusters map to glyphs from the end of the array: the runs go in
                // reverse, each in its own (visual) order.
                m_glyphs.clear();
                size_t end = batch.glyphs.size();
                for (auto chunk = batch.chunks.rbegin(); chunk != batch.chunks.rend(); ++chunk) {
                    m_glyphs.insert(m_glyphs.end(), batch.glyphs.begin() + long(*chunk),
                                    batch.glyphs.begin() + long(end));
                    end = *chunk;
                }
                glyphs = &m_glyphs;
            }
            setColour(batch.colour);
            cairo_set_scaled_font(m_cr, batch.font);
            cairo_show_text_glyphs(
                m_cr, batch.utf8.constData(), int(batch.utf8.size()), glyphs->data(), int(glyphs->size()),
                batch.clusters.data(), int(batch.clusters.size()),
                batch.backward ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : cairo_text_cluster_flags_t(0));
        }
        m_batches.clear();
    }

private:
    struct TextBatch {
        cairo_scaled_font_t* font;
        bool backward;
        QColor colour;
        QByteArray utf8;
        std::vector<cairo_text_cluster_t> clusters;
        std::vector<cairo_glyph_t> glyphs;
        std::vector<size_t> chunks;  // where each run's glyphs start
    };
    std::vector<TextBatch> m_batches;

    cairo_t* m_cr;
    QByteArray m_family;
    PangoFontMap* m_fonts = nullptr;
    GOwned<PangoContext> m_context;
    QHash<TextKey, ShapedText> m_shaped;
    QHash<TextKey, ShapedText> m_digits;
    ShapedText m_number;
    QHash<cairo_scaled_font_t*, unsigned long> m_empty;
    QSet<PangoFont*> m_keptFontSet;
    std::vector<PangoFont*> m_keptFonts;
    std::map<qint64, Surface> m_images;
    std::vector<cairo_glyph_t> m_glyphs;
    QColor m_colour;  // cairo's source colour
    bool m_colourSet = false;
    QColor m_textColour;
    QColor m_ruleColour;
    int m_ruleWidth = 0;
    std::vector<std::pair<QPoint, QPoint>> m_rules;
};

cairo_status_t writeToFile(void* closure, const unsigned char* data, unsigned int length) {
    auto* file = static_cast<QSaveFile*>(closure);
    return file->write(reinterpret_cast<const char*>(data), length) == qint64(length)
               ? CAIRO_STATUS_SUCCESS
               : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool WritePdf(BandedReport& report, const QString& path, const QPageLayout& page, const QString& title) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QRectF paper = page.fullRect(QPageLayout::Point);
    const QRectF area = page.paintRect(QPageLayout::Point);
    // The printable area in twips, as a printer at the layout resolution measures it.
    const QRect pixels = page.paintRectPixels(kLayoutDpi);
    const int pageWidth = int(pixels.width() / (kLayoutDpi / 1440.0));
    const int pageHeight = int(pixels.height() / (kLayoutDpi / 1440.0));

    Surface surface(cairo_pdf_surface_create_for_stream(writeToFile, &file, paper.width(), paper.height()));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Zorv");
    Context cr(cairo_create(surface.get()));
    const auto placePage = [&] {
        cairo_identity_matrix(cr.get());
        cairo_translate(cr.get(), area.left() - paper.left(), area.top() - paper.top());
        cairo_scale(cr.get(), 1 / kTwipsPerPoint, 1 / kTwipsPerPoint);
    };
    placePage();
    {
        PdfCanvas canvas(cr.get(), ReportFontFamily());
        report.print(canvas, pageWidth, pageHeight, [&] {
            canvas.flush();
            cairo_show_page(cr.get());
            placePage();
        });
        canvas.flush();
        cairo_show_page(cr.get());
    }
    const bool drawn = cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
    cr.reset();
    cairo_surface_finish(surface.get());
    const bool written = cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS;
    surface.reset();
    if (!drawn || !written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace report
