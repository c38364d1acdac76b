/*
 * Turns the thirty stored answers into the three scale scores and lists the items left empty.
 * ScaleScore walks one row of kScales and adds up what ItemValue gives for each item in it.
 */
#include "scoring/ScoringKey.h"

namespace scoring {

// Rows must stand in the order of the Scale enum, because KeyOf indexes by it. Each item from 1 to
// 30 belongs to exactly one scale. Shorter lists are padded with zeros, so itemCount must match
// the items listed.
const std::array<ScaleKey, 3> kScales{{
    {Scale::Raftar, "Raftar", {15, 16, 17, 19, 20, 23, 24, 25, 26, 27, 28, 30}, 12},
    {Scale::Fekr, "Fekr", {6, 8, 9, 18, 21, 22, 29}, 7},
    {Scale::Ehsas, "Ehsas", {1, 2, 3, 4, 5, 7, 10, 11, 12, 13, 14}, 11},
}};

const ScaleKey& KeyOf(Scale scale) { return kScales[size_t(scale)]; }

int ItemValue(int item, const QString& answer) {
    // Only the four answer codes themselves count: " 1" or "1 " is no answer code.
    if (answer.size() != 1 || answer[0] < QLatin1Char('0') || answer[0] > QLatin1Char('3')) return 0;
    const int value = answer[0].unicode() - '0';
    return item == kReversedItem ? 3 - value : value;
}

int ScaleScore(Scale scale, const Answers& answers) {
    const ScaleKey& key = KeyOf(scale);
    int sum = 0;
    for (int i = 0; i < key.itemCount; ++i) {
        // Items count from 1 and answers from 0, so item 18 is read from answers[17].
        const int item = key.items[size_t(i)];
        sum += ItemValue(item, answers[size_t(item - 1)]);
    }
    return sum;
}

QString UnansweredList(const Answers& answers) {
    QString list;
    for (int item = 1; item <= 30; ++item)
        if (answers[size_t(item - 1)].isEmpty())
            list += QLatin1Char(' ') + QString::number(item) + QStringLiteral("  ");
    return list;
}

}  // namespace scoring
