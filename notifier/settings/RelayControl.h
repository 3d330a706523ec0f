#pragma once

#include <QString>

class Clock;
class Prompt;

// What the WhatsApp tab's buttons do to the relay: restart it under this installation's name, end
// it, release its WhatsApp login and delete its runtime. Every file is addressed in the program
// folder, whatever the current folder is. The waits between the steps keep the event loop running.
class RelayControl {
public:
    // `folder` is the program folder with a trailing "/"; `vnomewhats` this installation's relay copy.
    RelayControl(const QString& folder, const QString& vnomewhats, Clock& clock, Prompt& prompt);

    // The relay counts as running for the buttons when two processes carry its name.
    bool relayRunning() const;

    // "Conectar o WhatsAPP"
    void conectar();
    // "Fechar o Parlomat"
    void fechar();
    // "Liberar/Desconectar WhatsAPP"
    void liberar();
    // "Apagar Arquivos do WhatsAPP", once the user has confirmed it ("Não" preselected); false
    // when the user kept the files.
    bool apagar();

private:
    QString path(const QString& name) const { return m_folder + name; }
    void removeFile(const QString& name) const;
    void removeProfile() const;
    void removeRuntime() const;

    QString m_folder;
    QString m_vnomewhats;
    Clock& m_clock;
    Prompt& m_prompt;
};
