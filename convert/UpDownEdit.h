#pragma once
// A number edit with up-down buttons whose text stays free: the buttons and the arrow keys step
// the number within its limits, but any text may be typed, so that the dialog's own checks
// can refuse it on OK with their texts (a spin box would silently clamp it).
#include <QAbstractSpinBox>

namespace convert {

class TUpDownEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TUpDownEdit(QWidget* parent = nullptr);

    void SetLimits(int min, int max);
    int Min() const { return min_; }
    int Max() const { return max_; }
    // Sets the text to the number, as the up-down's position does.
    void SetPosition(int value);
    void SetText(const QString& text);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

signals:
    void textChanged(const QString& text);

protected:
    StepEnabled stepEnabled() const override;

private:
    int min_ = 0;
    int max_ = 100;
};

} // namespace convert
