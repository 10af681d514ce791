/*
 * Turns a filter text into a tree of TFilterNode by recursive descent over a one-token lookahead.
 * TParser::Advance reads the next token into tok_, and the Parse methods call it as they consume
 * tokens: ParseOr calls ParseAnd, which calls ParseNot, which calls ParseComparison, so "or" binds
 * loosest, then "and", then "not" and parentheses. Field names are resolved through the caller's
 * lookup while parsing, and each constant is converted to a number or date-time by the field's
 * type at that time, so the tree can be evaluated row by row without reading text again. Every
 * error throws Exception naming the dataset, the text and a 1-based position or the missing field.
 */
#include "outside/db/FilterExpr.h"

#include <cctype>

#include "outside/rtl/DateUtils.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"

namespace hub::db {

namespace {

// One token of the filter text; a default token has kind End, which also marks the end of the
// text.
struct TToken {
    enum class TKind { End, Name, Number, Text, Op, LParen, RParen } Kind = TKind::End;
    std::string Value; // names as written, texts unquoted, operators normalised
    // Used only in error messages, where Fail adds one to it.
    size_t Pos = 0;    // 0-based offset in the text
};

// The parser keeps references to the text, the lookup and the dataset name, so all three must
// outlive it; ParseFilter creates it on the stack for one call.
class TParser {
public:
    TParser(const std::string& text, const TFilterFieldLookup& lookup, const std::string& dataset)
        : text_(text), lookup_(lookup), dataset_(dataset)
    {
        // Primes the lookahead: every Parse method expects tok_ to hold the next unread token.
        Advance();
    }

    std::unique_ptr<TFilterNode> Parse()
    {
        auto node = ParseOr();
        // Anything left after a complete expression, such as the B in "A = 1 B", is an error
        // rather than being ignored.
        if (tok_.Kind != TToken::TKind::End)
            Fail(tok_.Pos, CaseMessageTxt("ожидается and, or или конец текста", "\"and\", \"or\" or the end is expected"));
        return node;
    }

private:
    [[noreturn]] void Fail(size_t pos, const std::string& what)
    {
        throw Exception(CaseMessageTxt("Набор данных \"" + dataset_ + "\": фильтр \"" + text_ +
                                           "\" не разобран в позиции " + IntToStr(pos + 1) + ": ",
                                       "dataset \"" + dataset_ + "\": filter \"" + text_ +
                                           "\" cannot be parsed at position " + IntToStr(pos + 1) + ": ") +
                        what);
    }

    // Keywords are recognised only among names written without brackets, so "[or]" or "[null]" is
    // a field with that name; quotedName_ describes tok_ only.
    bool IsWord(const char* word) const { return tok_.Kind == TToken::TKind::Name && !quotedName_ && SameText(tok_.Value, word); }

    // Skips white space, remembers where the token starts and classifies it by its first
    // character: parenthesis, quoted text, bracketed name, number, word or operator; any other
    // character throws.
    void Advance()
    {
        size_t n = text_.size();
        while (pos_ < n && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        tok_ = TToken();
        tok_.Pos = pos_;
        quotedName_ = false;
        // At the end tok_ stays End with Pos equal to the text length, so an error there reports
        // the position just past the last character.
        if (pos_ >= n)
            return;
        char c = text_[pos_];
        if (c == '(' || c == ')') {
            tok_.Kind = c == '(' ? TToken::TKind::LParen : TToken::TKind::RParen;
            ++pos_;
            return;
        }
        // Single and double quotes both delimit a text; a doubled quote of the same kind inside
        // stands for one, so 'O''Neil' gives O'Neil, while the other quote kind needs no doubling.
        if (c == '\'' || c == '"') {
            std::string v;
            size_t k = pos_ + 1;
            for (;;) {
                if (k >= n)
                    Fail(pos_, CaseMessageTxt("текст не закрыт кавычкой", "the quoted text is not closed"));
                if (text_[k] == c) {
                    if (k + 1 < n && text_[k + 1] == c) {
                        v += c;
                        k += 2;
                        continue;
                    }
                    break;
                }
                v += text_[k++];
            }
            tok_.Kind = TToken::TKind::Text;
            tok_.Value = v;
            pos_ = k + 1;
            return;
        }
        // A bracketed name ends at the first "]" and may hold spaces or keywords; the brackets are
        // not part of the value.
        if (c == '[') {
            size_t k = text_.find(']', pos_);
            if (k == std::string::npos)
                Fail(pos_, CaseMessageTxt("имя поля не закрыто скобкой", "the field name is not closed by \"]\""));
            tok_.Kind = TToken::TKind::Name;
            tok_.Value = text_.substr(pos_ + 1, k - pos_ - 1);
            quotedName_ = true;
            pos_ = k + 1;
            return;
        }
        // A sign starts a number only when a digit or dot follows, so "A=-5" gives the number -5;
        // the grammar has no arithmetic, so a sign has no other meaning here.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' ||
            ((c == '-' || c == '+') && pos_ + 1 < n &&
             (std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])) || text_[pos_ + 1] == '.'))) {
            size_t k = pos_ + 1;
            // Digits and dots are taken in any count; a text like "1.2.3" becomes one token and is
            // rejected later as a malformed number.
            while (k < n && (std::isdigit(static_cast<unsigned char>(text_[k])) || text_[k] == '.'))
                ++k;
            // The exponent is consumed only when a digit follows, so "1e" gives the number 1
            // followed by the name e.
            if (k < n && (text_[k] == 'e' || text_[k] == 'E')) {
                size_t e = k + 1;
                if (e < n && (text_[e] == '+' || text_[e] == '-'))
                    ++e;
                if (e < n && std::isdigit(static_cast<unsigned char>(text_[e]))) {
                    k = e;
                    while (k < n && std::isdigit(static_cast<unsigned char>(text_[k])))
                        ++k;
                }
            }
            tok_.Kind = TToken::TKind::Number;
            tok_.Value = text_.substr(pos_, k - pos_);
            pos_ = k;
            return;
        }
        // Bytes with the high bit set count as letters, so a name written in UTF-8, Cyrillic for
        // instance, is read as one word; "$" may follow but not start a name.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80)) {
            size_t k = pos_;
            while (k < n && (std::isalnum(static_cast<unsigned char>(text_[k])) || text_[k] == '_' || text_[k] == '$' ||
                             (text_[k] & 0x80)))
                ++k;
            tok_.Kind = TToken::TKind::Name;
            tok_.Value = text_.substr(pos_, k - pos_);
            pos_ = k;
            return;
        }
        // Two-character operators are tried first so that "<=" is not read as "<" followed by "=";
        // "!=" is stored as "<>" so later code sees one spelling.
        static const char* const kOps[] = {"<>", "<=", ">=", "!=", "=", "<", ">"};
        for (const char* op : kOps) {
            size_t len = std::char_traits<char>::length(op);
            if (text_.compare(pos_, len, op) == 0) {
                tok_.Kind = TToken::TKind::Op;
                tok_.Value = std::string(op) == "!=" ? "<>" : op;
                pos_ += len;
                return;
            }
        }
        Fail(pos_, CaseMessageTxt("недопустимый символ \"", "unexpected character \"") + std::string(1, c) + "\"");
    }

    // A chain "a or b or c" becomes one Or node with three children instead of nested pairs; a
    // single operand is returned unchanged, which is why Or nodes always have at least two
    // children.
    std::unique_ptr<TFilterNode> ParseOr()
    {
        auto left = ParseAnd();
        if (!IsWord("or"))
            return left;
        auto node = std::make_unique<TFilterNode>();
        node->Kind = TFilterNode::TKind::Or;
        node->Children.push_back(std::move(left));
        while (IsWord("or")) {
            Advance();
            node->Children.push_back(ParseAnd());
        }
        return node;
    }

    // Same as ParseOr one level down; because its operands come from ParseNot, "A = 1 or B = 2 and
    // C = 3" groups as A = 1 or (B = 2 and C = 3).
    std::unique_ptr<TFilterNode> ParseAnd()
    {
        auto left = ParseNot();
        if (!IsWord("and"))
            return left;
        auto node = std::make_unique<TFilterNode>();
        node->Kind = TFilterNode::TKind::And;
        node->Children.push_back(std::move(left));
        while (IsWord("and")) {
            Advance();
            node->Children.push_back(ParseNot());
        }
        return node;
    }

    // "not" takes a single operand and recurses, so "not not X" gives two Not nodes and "not A = 1
    // and B = 2" means (not A = 1) and B = 2; a parenthesis restarts at ParseOr.
    std::unique_ptr<TFilterNode> ParseNot()
    {
        if (IsWord("not")) {
            Advance();
            auto node = std::make_unique<TFilterNode>();
            node->Kind = TFilterNode::TKind::Not;
            node->Children.push_back(ParseNot());
            return node;
        }
        if (tok_.Kind == TToken::TKind::LParen) {
            Advance();
            auto inner = ParseOr();
            if (tok_.Kind != TToken::TKind::RParen)
                Fail(tok_.Pos, CaseMessageTxt("ожидается \")\"", "\")\" is expected"));
            Advance();
            return inner;
        }
        return ParseComparison();
    }

    // Resolves a name through the caller's lookup, which also supplies the field type; a missing
    // field is reported without a position.
    int FieldOf(const TToken& t, TFieldType& type)
    {
        int f = lookup_(t.Value, type);
        if (f < 0)
            throw Exception(CaseMessageTxt("Набор данных \"" + dataset_ + "\": фильтр \"" + text_ + "\": поле \"" +
                                               t.Value + "\" не найдено",
                                           "dataset \"" + dataset_ + "\": filter \"" + text_ + "\": field \"" +
                                               t.Value + "\" not found"));
        return f;
    }

    // Mirrors an ordering operator for swapped operands, so "5 < ID" becomes "ID > 5"; Eq and Ne
    // are symmetric and stay as they are.
    static TFilterOp Flip(TFilterOp op)
    {
        switch (op) {
        case TFilterOp::Lt: return TFilterOp::Gt;
        case TFilterOp::Le: return TFilterOp::Ge;
        case TFilterOp::Gt: return TFilterOp::Lt;
        case TFilterOp::Ge: return TFilterOp::Le;
        default: return op;
        }
    }

    std::unique_ptr<TFilterNode> ParseComparison()
    {
        // Either side may be the field: "ID = 5" or "5 = ID".
        TToken left = tok_;
        // The word null is never taken as a field name, even on the left.
        bool leftIsField = left.Kind == TToken::TKind::Name && !IsWord("null");
        if (left.Kind != TToken::TKind::Name && left.Kind != TToken::TKind::Number && left.Kind != TToken::TKind::Text)
            Fail(left.Pos, CaseMessageTxt("ожидается имя поля", "a field name is expected"));
        Advance();
        auto node = std::make_unique<TFilterNode>();
        // "is [not] null" is accepted only after a field name; the field type is not needed for
        // it.
        if (leftIsField && IsWord("is")) {
            node->Kind = TFilterNode::TKind::IsNull;
            TFieldType type;
            node->Field = FieldOf(left, type);
            Advance();
            if (IsWord("not")) {
                node->Negated = true;
                Advance();
            }
            if (!IsWord("null"))
                Fail(tok_.Pos, CaseMessageTxt("ожидается null", "\"null\" is expected"));
            Advance();
            return node;
        }
        if (tok_.Kind != TToken::TKind::Op)
            Fail(tok_.Pos, CaseMessageTxt("ожидается оператор сравнения", "a comparison operator is expected"));
        std::string opText = tok_.Value;
        // Op tokens carry only the spellings of kOps after "!=" was normalised, so the last branch
        // stands for ">=".
        TFilterOp op = opText == "=" ? TFilterOp::Eq
                       : opText == "<>" ? TFilterOp::Ne
                       : opText == "<" ? TFilterOp::Lt
                       : opText == "<=" ? TFilterOp::Le
                       : opText == ">" ? TFilterOp::Gt
                                       : TFilterOp::Ge;
        Advance();
        TToken right = tok_;
        if (right.Kind != TToken::TKind::Name && right.Kind != TToken::TKind::Number && right.Kind != TToken::TKind::Text)
            Fail(right.Pos, CaseMessageTxt("ожидается значение", "a value is expected"));
        // tok_ still holds the right operand here, so IsWord looks at the same token as right.
        bool rightIsNull = right.Kind == TToken::TKind::Name && IsWord("null");
        bool rightIsField = right.Kind == TToken::TKind::Name && !rightIsNull;
        Advance();
        if (!leftIsField && !rightIsField)
            Fail(left.Pos, CaseMessageTxt("сравнение должно содержать поле", "a comparison needs a field"));
        // Puts the field on the left: for "5 < ID", left becomes ID, right 5 and the operator Gt.
        if (!leftIsField) {
            std::swap(left, right);
            std::swap(leftIsField, rightIsField);
            op = Flip(op);
        }
        TFieldType type;
        node->Field = FieldOf(left, type);
        node->Op = op;
        // "ID = null" becomes an IsNull test and "ID <> null" a negated one; any other operator
        // with null throws.
        if (rightIsNull) {
            if (op != TFilterOp::Eq && op != TFilterOp::Ne)
                Fail(right.Pos, CaseMessageTxt("с null сравнивают только = и <>", "null is compared only by = and <>"));
            node->Kind = TFilterNode::TKind::IsNull;
            node->Negated = op == TFilterOp::Ne;
            return node;
        }
        if (rightIsField) {
            TFieldType otherType;
            node->OtherField = FieldOf(right, otherType);
            return node;
        }
        // The text as written is kept in every case; the branches below add the number when the
        // token or the field type asks for one.
        node->Text = right.Value;
        // Boolean fields count as numeric, so "FLAG = 'true'" is stored as the number 1.
        bool numericField = type == TFieldType::ftInteger || type == TFieldType::ftLargeint ||
                            type == TFieldType::ftFloat || type == TFieldType::ftBoolean;
        // An unquoted number is stored as a number whatever the field's type; the evaluator then
        // reads a text field's value as a number to compare it.
        if (right.Kind == TToken::TKind::Number) {
            double d;
            if (!TryStrToFloat(right.Value, d))
                Fail(right.Pos, CaseMessageTxt("неверное число \"", "malformed number \"") + right.Value + "\"");
            node->NumberValue = true;
            node->Number = d;
        } else if (numericField) {
            // A quoted value against a numeric field must be a number (blanks around it allowed)
            // or true/false, so a wrong value fails here once instead of on every row.
            double d;
            if (SameText(right.Value, "true") || SameText(right.Value, "false"))
                d = SameText(right.Value, "true") ? 1 : 0;
            else if (!TryStrToFloat(Trim(right.Value), d))
                Fail(right.Pos, CaseMessageTxt("значение \"" + right.Value + "\" не является числом для поля \"" +
                                                   left.Value + "\"",
                                               "value \"" + right.Value + "\" is not a number for field \"" +
                                                   left.Value + "\""));
            node->NumberValue = true;
            node->Number = d;
        } else if (type == TFieldType::ftDateTime) {
            // A date-time text is tried as ISO first and then in the locale's form, and is kept as
            // its TDateTime number, so dates compare numerically.
            TDateTime d;
            if (!TryIsoToDateTime(Trim(right.Value), d) && !TryStrToDateTime(Trim(right.Value), d))
                Fail(right.Pos, CaseMessageTxt("значение \"" + right.Value + "\" не является датой для поля \"" +
                                                   left.Value + "\"",
                                               "value \"" + right.Value + "\" is not a date for field \"" + left.Value +
                                                   "\""));
            node->NumberValue = true;
            node->Number = d;
        } else if ((op == TFilterOp::Eq || op == TFilterOp::Ne) && !node->Text.empty() && node->Text.back() == '*') {
            // Reached only for a text comparison with = or <>: a trailing "*" is dropped and marks
            // a prefix test, so 'AB*' matches texts starting with AB; with other operators the "*"
            // stays part of the text.
            node->Prefix = true;
            node->Text.pop_back();
        }
        return node;
    }

    const std::string& text_;
    const TFilterFieldLookup& lookup_;
    const std::string& dataset_;
    size_t pos_ = 0;
    TToken tok_;
    bool quotedName_ = false;
};

} // namespace

std::unique_ptr<TFilterNode> ParseFilter(const std::string& text, const TFilterFieldLookup& lookup,
                                         const std::string& datasetName)
{
    // Blank or white-space-only text means no filter and gives null; the lookup is not called.
    if (Trim(text).empty())
        return nullptr;
    TParser parser(text, lookup, datasetName);
    return parser.Parse();
}

} // namespace hub::db
