#pragma once

#include <QString>
#include <array>

// The questionnaire's scoring key: which items make up each scale, the one reverse-keyed item,
// and the sums. Answers are the stored texts of items 1 to 30 ("0" to "3", empty when unanswered).
namespace scoring {

using Answers = std::array<QString, 30>;

enum class Scale { Raftar, Fekr, Ehsas };

struct ScaleKey {
    Scale scale;
    const char* field;  // the IDE column that stores the score
    std::array<int, 12> items;
    int itemCount;
    int maximum() const { return 3 * itemCount; }
};

inline constexpr int kReversedItem = 18;

// Aggressive behaviour, thought and feeling, in this order.
extern const std::array<ScaleKey, 3> kScales;

const ScaleKey& KeyOf(Scale scale);

// The value one stored answer counts: "0" to "3" read as themselves, item 18 read backwards
// ("0" counts 3 … "3" counts 0); empty or any other text counts 0.
int ItemValue(int item, const QString& answer);

int ScaleScore(Scale scale, const Answers& answers);
inline int RaftarScore(const Answers& answers) { return ScaleScore(Scale::Raftar, answers); }
inline int FekrScore(const Answers& answers) { return ScaleScore(Scale::Fekr, answers); }
inline int EhsasScore(const Answers& answers) { return ScaleScore(Scale::Ehsas, answers); }

// The unanswered items as the warning lists them: for each empty item in ascending order, one
// blank, the number and two blanks (" 3   18  "). Empty when every item is answered.
QString UnansweredList(const Answers& answers);

}  // namespace scoring
