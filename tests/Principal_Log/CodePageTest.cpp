// Every unit that turns the log's bytes into text, or text into the log's
// bytes, against one table of the code page: the grid, the detail panel, the
// copy, the report, the search and the XML packet.
#include "Principal_Log/Pesquisa.h"
#include "Principal_Log/RowCopy.h"
#include "dataset/ResultSet.h"
#include "dataset/Values.h"
#include "dataset/XmlPacket.h"
#include "report/Printable.h"
#include "widgets/ResultSetModel.h"

#include "Windows1252Table.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using testsupport::byteText;

QChar charOf(int byte) {
    return testsupport::windows1252CharOf(byte);
}

// One row per byte value, its LOG holding that byte alone.
void openEveryByte(dataset::ResultSet& set) {
    dataset::RowStore rows({{"LOG", dataset::FieldType::Memo, 0, false}});
    for (int b = 0; b < 256; ++b) {
        const std::string text = byteText(b);
        dataset::appendRow(rows, {std::string_view(text)});
    }
    set.open(std::move(rows));
}

TEST(CodePage, TheGridTheDetailAndTheCopyShowEachByteAsItsCharacter) {
    dataset::ResultSet set;
    openEveryByte(set);
    const int log = set.fieldIndex("LOG");
    for (int b = 0; b < 256; ++b) {
        const auto row = static_cast<std::size_t>(b);
        EXPECT_EQ(widgets::ResultSetModel::displayText(set, row, log), QString(charOf(b)))
            << "byte " << b;
        RowCopy one(set);
        one.add(row);
        // The copy's own markup for tabs, line breaks, quotes and HTML aside.
        if (std::string_view("\t\r\n\"&<>").find(static_cast<char>(b)) != std::string_view::npos)
            continue;
        EXPECT_EQ(one.text(), QStringLiteral("\t\t\t\t\t") + charOf(b) + u'\n') << "byte " << b;
        EXPECT_TRUE(
            one.html().contains(QStringLiteral("<td>") + charOf(b) + QStringLiteral("</td>")))
            << "byte " << b;
    }
}

TEST(CodePage, TheReportPrintsEachByteAsItsCharacterAndAControlAsASpace) {
    std::string all;
    QString printed;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
        const QChar c = charOf(b);
        printed += c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0) ? u' ' : c;
        EXPECT_EQ(report::printableChar(static_cast<unsigned char>(b)), printed.back())
            << "byte " << b;
    }
    EXPECT_EQ(report::decodePrintable(all), printed);
}

TEST(CodePage, TheSearchWritesEachCharacterAsItsByteAndAQuestionMarkForOthers) {
    auto filterOf = [](const QString& typed) {
        FiltrosPesquisa f{QStringLiteral("  /  /    "),
                          QStringLiteral("  /  /    "),
                          QStringLiteral("  :  "),
                          QStringLiteral("  :  "),
                          {},
                          {},
                          {},
                          {}};
        f.conteudo = u'a' + typed + u'a';  // blanks inside the text are kept
        return montaPesquisa(f).textFilter;
    };
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(filterOf(QString(charOf(b))), 'a' + byteText(b) + 'a') << "byte " << b;

    // One "?" for each code point the code page lacks: a C1 control it does
    // not use, a Chinese character, one outside the BMP (two UTF-16 units),
    // and a lone surrogate of either half.
    const struct {
        QString typed;
        std::string bytes;
    } lacking[] = {
        {QString(QChar(0x0080)), "?"},
        {QString(QChar(0x009F)), "?"},
        {QString(QChar(0x4E2D)), "?"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "?"},
        {QString(QChar(0xD800)), "?"},
        {QString(QChar(0xDC00)), "?"},
        {QString::fromUtf8("\xE2\x82\xAC\xC5\x93\xE4\xB8\xAD\xC3\xA7"), "\x80\x9C?\xE7"},
    };
    for (const auto& c : lacking)
        EXPECT_EQ(filterOf(c.typed), 'a' + c.bytes + 'a') << c.typed.toStdString();
}

TEST(CodePage, TheXmlPacketHoldsEachByteAsItIs) {
    // Every byte but the nine the packet writes as entities.
    std::string all;
    for (int b = 0; b < 256; ++b) {
        if (std::string_view("<>&'\"\r\n\t\\").find(static_cast<char>(b)) == std::string_view::npos)
            all += static_cast<char>(b);
    }
    dataset::RowStore rows({{"LOG", dataset::FieldType::Memo, 0, false}});
    dataset::appendRow(rows, {std::string_view(all)});
    dataset::ResultSet set;
    set.open(std::move(rows));
    EXPECT_NE(dataset::toXmlPacket(set).find("LOG=\"" + all + "\""), std::string::npos);
}

}  // namespace
