// Fixture entries in entry JSON, made relative to the moment the test runs so that due dates
// fall into the buckets they are meant for and the live timer shows a sensible time.

const referenceDate = Date.UTC(2001, 0, 1) / 1000;
export const secondsSince2001 = (unixMs) => unixMs / 1000 - referenceDate;

const day = 86400;

function task(id, title, dueAt, { board = 'Продукт', color = 'label-blue', done = true } = {}) {
  const t = { id, title, boardId: 'b-' + id, boardName: board, workspaceId: 'w1' };
  if (dueAt !== undefined) t.dueAt = dueAt;
  if (color !== undefined) t.boardColor = color;
  if (done) t.doneColumnId = 'done-' + id;
  return t;
}

export const longTitle = 'Подготовить подробный квартальный отчёт по продажам для совета директоров и инвесторов';
export const longBoard = 'Очень длинное название доски, которое не помещается в строку';

// A list that fills every bucket, with one long title and one long board name.
export function fullTasks(now) {
  return [
    task('o1', 'Сверстать лендинг', now - 2 * day, { board: 'Сайт', color: 'label-red' }),
    task('o2', longTitle, now - 3 * day, { board: 'Финансы', color: 'label-amber' }),
    task('d1', 'Созвон с клиентом', now, { board: 'Продажи', color: 'label-green' }),
    task('d2', 'Ответить на письма', now + 60, { board: longBoard, color: 'label-teal', done: false }),
    task('w1', 'Обновить документацию', now + day, { board: 'Продукт', color: 'label-violet' }),
    task('l1', 'Ревью задач спринта', now + 9 * day, { board: 'Продукт', color: 'label-violet' }),
    task('l2', 'Планирование квартала', now + 12 * day, { board: 'Общее', color: '#12AB34' }),
    task('l3', 'Обучение новых сотрудников', now + 15 * day, { board: 'HR', color: 'bogus' }),
    task('n1', 'Разобрать входящие', undefined, { board: 'Общее', color: undefined }),
    task('n2', 'Почистить бэклог', undefined, { board: 'Продукт', color: 'label-pink' }),
    task('n3', 'Идеи на потом', undefined, { board: 'Общее', color: 'label-orange' }),
    task('n4', 'Записать видео-инструкцию', undefined, { board: 'Поддержка', color: 'label-blue' }),
    task('n5', 'Обновить аватар', undefined, { board: 'Личное', color: 'label-green' }),
  ];
}

export function fixtures(nowMs = Date.now()) {
  const now = secondsSince2001(nowMs);
  const timer = { cardId: 'd1', cardTitle: 'Созвон с клиентом', boardId: 'b-d1', workspaceId: 'w1', countedSince: now - 3725 };
  return {
    signedOut: { date: now, content: { kind: 'signedOut' } },
    unavailable: { date: now, content: { kind: 'unavailable' }, timer },
    empty: { date: now, content: { kind: 'tasks', tasks: [] } },
    fullWithTimer: { date: now, content: { kind: 'tasks', tasks: fullTasks(now) }, timer },
    stale: { date: now, content: { kind: 'tasks', tasks: fullTasks(now), stale: now - 5400 } },
    away: { date: now, content: { kind: 'tasks', tasks: fullTasks(now).slice(0, 3) },
            timer: { ...timer, cardTitle: '', awaySince: now - 600 } },
    hostile: { date: now, content: { kind: 'tasks', tasks: [
      task('x"><script>window.__pwned=1</script>', '<img src=x onerror="window.__pwned=2"><b>жирный</b>', now,
           { board: '</style><script>window.__pwned=3</script>', color: '#<b>12' }),
    ] }, timer: { ...timer, cardTitle: '" onmouseover="window.__pwned=4' } },
  };
}
