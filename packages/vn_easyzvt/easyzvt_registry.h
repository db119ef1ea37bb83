#pragma once

// Access to easyZVT's registry store: named values, each a text or an integer. On a machine
// where easyZVT is installed the store holds its parameters and results; elsewhere the
// simulated store stands in for it.

#include <QString>

#include <memory>

namespace vn_easyzvt {

class EasyZvtRegistry {
public:
    virtual ~EasyZvtRegistry() = default;

    // Writes give true on success.
    virtual bool setEasyZvtRegValueString(const QString& name, const QString& text) = 0;
    virtual bool setEasyZvtRegValueInt(const QString& name, qint64 value) = 0;
    // Written as the integer 1 for true and 0 for false.
    bool setEasyZvtRegValueBoolAsInt(const QString& name, bool value) {
        return setEasyZvtRegValueInt(name, value ? 1 : 0);
    }

    // Reads give the stored value, or `orValue` when there is none.
    [[nodiscard]] virtual QString getEasyZvtRegValueString(const QString& name, const QString& orValue) = 0;
    [[nodiscard]] virtual qint64 getEasyZvtRegValueInt(const QString& name, qint64 orValue) = 0;
    // True when the stored integer is not 0.
    [[nodiscard]] bool getEasyZvtRegValueBoolAsInt(const QString& name, bool orValue) {
        return getEasyZvtRegValueInt(name, orValue ? 1 : 0) != 0;
    }

    // Whether easyZVT is installed where this store lives.
    [[nodiscard]] virtual bool isEasyZvt() const = 0;
    // Starts easyZVT on the values written before; while it runs it sets its value "Aktiv".
    virtual void startEasyZvt() = 0;

protected:
    EasyZvtRegistry() = default;
};

// The store where easyZVT is not installed: every write is logged and succeeds, every read gives
// the caller's default, and easyZVT is never started.
class SimulatedEasyZvtRegistry final : public EasyZvtRegistry {
public:
    SimulatedEasyZvtRegistry() = default;

    bool setEasyZvtRegValueString(const QString& name, const QString& text) override;
    bool setEasyZvtRegValueInt(const QString& name, qint64 value) override;
    [[nodiscard]] QString getEasyZvtRegValueString(const QString& name, const QString& orValue) override;
    [[nodiscard]] qint64 getEasyZvtRegValueInt(const QString& name, qint64 orValue) override;
    [[nodiscard]] bool isEasyZvt() const override { return false; }
    void startEasyZvt() override {}
};

// The store of this platform.
[[nodiscard]] std::unique_ptr<EasyZvtRegistry> createEasyZvtRegistry();

// The text a log line may show for a written value: the value itself, or a mask for the secret
// values "Passwort", "Kartennummer" and "KarteCVC".
[[nodiscard]] QString easyZvtLogText(const QString& name, const QString& text);

} // namespace vn_easyzvt
