#pragma once

#include "Pesquisa.h"

#include <QString>

#include <string>
#include <vector>

// One set of the eight filter texts under the name the operator gave it.
struct SavedFilter {
    QString name;
    FiltrosPesquisa filtros;
};

// The operator's named filter sets, in the order they were saved, kept in a
// UTF-8 text file of the user's own. A name matches another without regard to
// case (Unicode case folding), so "Vendas" and "VENDAS" are one set: two sets
// the operator cannot tell apart in a list would be one too many.
//
// The file holds one section a set: "[name]", then Data1, Data2, Hora1, Hora2,
// Acao, Usuario, Tabela and Conteudo, each `Key="text"`. In names and texts a
// backslash escapes the closing character, the backslash itself and line
// breaks (\n, \r), so any text reads back exactly.
//
// A damaged file loads whatever can be read: garbage lines are skipped, a cut
// set keeps the fields it has (the rest blank), invalid UTF-8 is read with
// replacement characters, and a repeated name loads under a free one ("Nome
// (2)"). damage() then tells the operator what was wrong, and the next save
// writes every set that was loaded.
class SavedFilters {
  public:
    // The file in the user's configuration folder.
    static std::string defaultPath();

    explicit SavedFilters(std::string path = defaultPath());

    // Reads the file afresh; a missing file is an empty list.
    void load();
    // What load() could not read, for the operator; empty when the file was whole.
    const QString& damage() const noexcept { return damage_; }

    const std::vector<SavedFilter>& filters() const noexcept { return filters_; }
    const SavedFilter* find(const QString& name) const;
    // Replaces the set of that name, in its place and with the new spelling,
    // or adds one at the end. The name is trimmed; false for a blank one.
    bool put(const QString& name, const FiltrosPesquisa& filtros);
    bool remove(const QString& name);

    // Writes every set, creating the folder; a failure throws with the
    // operating system's words and leaves the previous file as it was. A file
    // that exists but could not be read is never written over.
    void save() const;

    const std::string& path() const noexcept { return path_; }

  private:
    std::string path_;
    std::vector<SavedFilter> filters_;
    QString damage_;
    bool unreadable_ = false;
};

// A short line of the filters given in a set ("Data: 01/03/2014 à 31/03/2014;
// Usuário: ANA"), for the list of saved sets.
QString filterSummary(const FiltrosPesquisa& filtros);
